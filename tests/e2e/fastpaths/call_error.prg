* An error raised three calls deep, each call binding the same parameter name: the report
* names the procedure and line where it happened.
n := 1
? "start", n
? Outer(2)

FUNCTION Outer(n)
? "outer", n
RETURN Middle(n + 1)

FUNCTION Middle(n)
PRIVATE inner := n * 2
? "middle", n, inner
RETURN Inner(n + 1)

FUNCTION Inner(n)
? "inner", n, inner
RETURN n + "x"
