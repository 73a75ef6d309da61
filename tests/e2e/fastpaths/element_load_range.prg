* Reading an element past the end: the error of an element read.
DECLARE a[3]
FOR i := 1 TO 3
   a[i] := i
NEXT
s := 0
FOR i := 1 TO 4
   s := s + a[i]
NEXT
