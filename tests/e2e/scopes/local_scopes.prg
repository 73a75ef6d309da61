* LOCAL variables belong to their procedure: a callee with a variable of the same name
* has its own (the callee's n is a PRIVATE made by its assignment) and a callee never
* sees the caller's LOCAL. A recursive procedure shares its LOCALs with its outer
* activations, so after the inner calls return each level sees the last value an inner
* level stored.
LOCAL n := 5, m
m := n + 1
? "main", n, m
DO other
? "main still", n
DO peek
DO depth WITH 2

PROCEDURE other
n := "private of other"
? "other", n
RETURN

PROCEDURE depth(k)
LOCAL mine
mine := k
IF k > 0
   DO depth WITH k - 1
ENDIF
? "level", k, "sees", mine
RETURN

PROCEDURE peek
? "peek sees main's n as", TYPE("n")
RETURN
