* An element read with a text for its index, after the same read with numbers: the error
* of the index.
DECLARE a[3]
a[1] := 1
a[2] := 2
s := 0
FOR k := 1 TO 3
   j := IIF(k < 3, k, "2")
   s := s + a[j]
   ? s
NEXT
