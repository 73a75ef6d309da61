* Calls of one argument computed just before them are taken in one step when the callee is a
* loaded procedure: every kind of argument, nested calls, the count and the names beyond it,
* and a callee that lets go of its parameter must give what the instructions give one by one.
s := "ab"
d := CTOD("02/03/04")
a := {1, 2, 3}

? "text", Kind(s + "x"), Kind(SUBSTR(s, 2))
? "other", Kind(.NOT. .T.), Kind(d + 1), Kind(a), Kind(a[2] * 2)
? "nested", Twice(Twice(Twice(1))), Twice(Twice(-1.5))
? "count", Count(1 + 1), Names(2 * 3)
? "release", Drop(5 - 1), TYPE("n")
? "depth", Down(28 - 0)
? "sum", Sum(10 - 0)

FUNCTION Kind(n)
RETURN TYPE("n") + IF(TYPE("n") == "A", STR(LEN(n), 2), "")

FUNCTION Twice(n)
RETURN n * 2

FUNCTION Count(n)
RETURN PCOUNT()

FUNCTION Names
PARAMETERS n, m
RETURN TYPE("n") + TYPE("m") + STR(n, 3)

FUNCTION Drop(n)
RELEASE n
RETURN TYPE("n")

FUNCTION Down(n)
IF n < 1
   RETURN PROCNAME() + STR(PCOUNT(), 2)
ENDIF
RETURN Down(n - 1)

FUNCTION Sum(n)
IF n < 1
   RETURN 0
ENDIF
RETURN n + Sum(n - 1)
