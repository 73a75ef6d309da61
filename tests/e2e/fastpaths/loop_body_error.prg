* A FOR loop's one statement whose typed code stops at a pass (the element holds a text):
* the statement's own instructions raise the error, at its line, on that pass.
DECLARE a[20]
FOR i := 1 TO 20
   a[i] := i + 0.5
NEXT
a[13] := "x"
s := 0.5
FOR i := 1 TO 20
   s := s + a[i]
NEXT
? s
