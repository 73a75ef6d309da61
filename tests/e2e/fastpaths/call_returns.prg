* A procedure's result taken straight from the top of the stack must be the value the
* routines would hand back: numbers and logicals of every origin, and the other kinds that
* still go the general way, outliving the level that made them.
PUBLIC pub
pub := 7
x := 5
? "param", Same(3), Same(70000), Same(-2.5), Same(.T.), Same("t")
? "local", Loc(4)
? "expr", Twice(21), Twice(0.25)
? "logical", IsBig(10), IsBig(1)
? "text", Txt(3), LEN(Txt(40))
? "byref", ByRef(@x), x
? "public", Pub()
? "element", Elem(2)
? "nested", Fib(15), Outer(3)
? "empty", Nothing(), TYPE("Nothing()")
? "date", Dt() - Dt()
? "block", EVAL({|a| Same(a) + 1}, 41)
? "chain", Same(Same(Same(9)))
? "deep", Down(25)
? "after", x, pub

FUNCTION Same(v)
RETURN v

FUNCTION Loc(n)
LOCAL k := n * 10
RETURN k

FUNCTION Twice(n)
RETURN n * 2

FUNCTION IsBig(n)
RETURN n > 5

FUNCTION Txt(n)
LOCAL s := REPLICATE("ab", n)
RETURN s

FUNCTION ByRef(v)
v := v + 1
RETURN v

FUNCTION Pub
RETURN pub

FUNCTION Elem(i)
LOCAL a := {10, 20, 30}
RETURN a[i]

FUNCTION Fib(n)
IF n < 2
   RETURN n
ENDIF
RETURN Fib(n - 1) + Fib(n - 2)

FUNCTION Outer(n)
LOCAL r := Same(n) + Same(n * 2)
RETURN r

FUNCTION Nothing
RETURN

FUNCTION Dt
RETURN DATE()

FUNCTION Down(n)
IF n == 0
   RETURN 0
ENDIF
RETURN Down(n - 1) + 1
