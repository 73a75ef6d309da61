* Element stores and loads of the translated form, with constant and named indexes, and a
* name that a called procedure's PRIVATE hides while its own loop runs.
DECLARE a[5]
FOR i := 1 TO 5
   a[i] := i * 2
NEXT
a[1] := a[5] - 1
s := 0
FOR i := 1 TO 5
   s := s + a[i]
NEXT
? "sum", s, a[1]
x := 1
Bump()
? "x", x
FOR i := 1 TO 6
   a[i] := i
NEXT

PROCEDURE Bump
PRIVATE x
x := 10
FOR i := 1 TO 3
   x := x + i
NEXT
? "bump", x
RETURN
