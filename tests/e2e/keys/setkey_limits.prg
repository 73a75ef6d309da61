* SET KEY keeps one entry per key and its order; the 151st key and a full SAVEKEY stack are
* error 34; RESTKEY on an empty stack is .F.; a stray entry taken as a group marker never
* reads below the stack.
LOCAL none
SET KEY 100 TO p
SET KEY 100 TO q
SET KEY 101 TO p
SET KEY 102 TO p
SET KEY 100
a := SAVEKEY(101)
b := SAVEKEY(100)
? "saved", a, b
SET KEY 101
c := RESTKEY(99)
? "99 unbound by the unbound entry", c
d := RESTKEY(103)
? "103 gets 101's procedure", d
e := RESTKEY()
? "empty stack", e
KEYBOARD CHR(99) + CHR(100) + CHR(101) + CHR(102) + CHR(103)
s := ""
FOR i = 1 TO 5
   s := s + "," + LTRIM(STR(INKEY()))
NEXT
? s
SAVEKEY(500)
SAVEKEY(102)
f := RESTKEY()
? "entry as a marker", f
SET KEY none
FOR i = 1 TO 150
   SET KEY 1000 + i TO p
NEXT
SET KEY 1001 TO q
? "150 bound"
SET KEY none
SET KEY 2000 TO p
FOR i = 1 TO 100
   SAVEKEY(2000)
NEXT
? "stack full"
SAVEKEY(2000)
? "never here"
PROCEDURE p
?? "<p>"
RETURN
PROCEDURE q
?? "<q>"
RETURN
