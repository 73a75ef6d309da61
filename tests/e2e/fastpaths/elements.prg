* Array elements in fast statements: stores and loads by a constant or variable index,
* elements in conditions and as FOR counters, and two-dimensional elements (which take the
* general path).
DECLARE a[5]
FOR i := 1 TO 5
   a[i] := i * i
NEXT
s := 0
FOR i := 1 TO 5
   s := s + a[i]
NEXT
? "sum", s
a[2] := a[3] + a[4]
? "a2", a[2]
IF a[5] > a[1]
   ? "a5 greater"
ENDIF
FOR a[1] := 1 TO 3
   ?? a[1]
NEXT
? "a1", a[1]
DECLARE m[2, 3]
FOR i := 1 TO 2
   FOR j := 1 TO 3
      m[i, j] := i * 10 + j
   NEXT
NEXT
? "m", m[1, 1], m[1, 3], m[2, 2]
h := 2.7
a[h] := 40
? "double index", a[2]
a[5] := "five"
a[5] := 1 + 1
? "text element", a[5]
