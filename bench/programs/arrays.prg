* Array element loops: 200 rounds of 10,000 element stores and 10,000 element loads.
LOCAL r, i, s, size
size := 10000
DECLARE a[size]
s := 0
FOR r := 1 TO 200
   FOR i := 1 TO size
      a[i] := i + r
   NEXT
   FOR i := 1 TO size
      s := s + a[i]
   NEXT
NEXT
? s
