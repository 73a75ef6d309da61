* Statements of numbers in loops while PRIVATE, PARAMETERS and by-reference parameters
* change which variable a name reaches: each read and each store goes to the variable the
* name has at that moment.
n := 0
FOR i := 1 TO 5
   n := n + i
   DO hider WITH i
   n := n + 100
NEXT
? "n", n, "i", i
k := 7
DO counter
? "k after counter", k
m := 1
FOR j := 1 TO 3
   DO bump WITH @m
   m := m * 2
NEXT
? "m", m

PROCEDURE hider
PARAMETERS i
PRIVATE n
n := i * 10
n := n + 1
? "hider", i, n
RETURN

* A loop of its own over a PRIVATE that hides the caller's k.
PROCEDURE counter
PRIVATE k
FOR k := 1 TO 3
   IF k > 1
      ? "counter", k
   ENDIF
NEXT
RETURN

PROCEDURE bump
PARAMETERS x
x := x + 3
IF x > 10
   x := x - 1
ENDIF
RETURN
