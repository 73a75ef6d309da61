* The number or logical of a one-argument call is kept by the callee's level rather than
* handed: a second PARAMETERS later in the body binds it again, PCOUNT counts it, a
* variable passed by value is its value, and the caller's own handed values keep theirs.
v := 7
? "again", Again(v - 1), Again(.T. .AND. .T.), "v", v
? "count", Count(v * 2), Count(v > 1)
? "var", Same(v), "v", v
? "mixed", Join("x", Same(3 - 1)), Join(Same(2 - 1), "y")
? "deep", Deep(5 - 0)

FUNCTION Again
PARAMETERS n
n := "changed"
PARAMETERS m
RETURN TYPE("n") + TYPE("m") + " " + IF(TYPE("m") == "N", STR(m, 3), IF(m, "T", "F"))

FUNCTION Count(n)
RETURN STR(PCOUNT(), 2) + TYPE("n")

FUNCTION Same(n)
n := n + 100
RETURN n

FUNCTION Join(a, b)
RETURN TYPE("a") + TYPE("b")

FUNCTION Deep
PARAMETERS n
IF n < 1
   RETURN "bottom"
ENDIF
PARAMETERS k
RETURN STR(k, 2) + Deep(k - 1)
