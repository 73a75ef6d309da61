* Parameters bound in one step must agree with the general binding: the caller's variable
* of the same name comes back, whatever the callee did with the name meanwhile.
n := 100
? "fib", Fib(10), "n", n
? "hide", HidePriv(3), "n", n
? "release", RelParam(4), "n", TYPE("n"), n
? "macro", MacroMake(5), "vx", TYPE("vx")
x := 1
Bump(@x)
Bump(@x)
? "byref", x
b := {|n| n * 2}
? "block", EVAL(b, 21), "n", n
b2 := {|n, m| n + IF(TYPE("m") == "U", 0, m)}
? "block2", EVAL(b2, 1), EVAL(b2, 1, 2), "n", n
? "kinds", Kinds(.T.), Kinds(2.5), Kinds(70000), Kinds(-3), Kinds("s"), Kinds(DATE() - DATE()), Kinds()
? "count", Cnt(), Cnt(1), Cnt(1, 2), Cnt(1, 2, 3)
PUBLIC pub
pub := "p"
? "public", PubParam(9), pub
? "deep", Deep(12), "n", n
? "twice", Twice(1, 2), "n", n
? "proc", Named(1)
? "zero", Fib(0), Fib(1), "n", n

FUNCTION Fib(n)
IF n < 2
   RETURN n
ENDIF
RETURN Fib(n - 1) + Fib(n - 2)

FUNCTION HidePriv(n)
PRIVATE n
n := 5
RETURN n * 2

FUNCTION RelParam(n)
LOCAL t := n
RELEASE n
RETURN t + IF(TYPE("n") == "U", 0, 1000)

FUNCTION MacroMake(n)
PRIVATE nm := "vx"
&nm := n + 1
RETURN vx

PROCEDURE Bump(v)
v := v + 10
RETURN

FUNCTION Kinds(k)
RETURN TYPE("k") + IF(TYPE("k") == "N", LTRIM(STR(k, 12, 2)), "")

FUNCTION Cnt(a, b)
RETURN PCOUNT() * 10 + IF(TYPE("b") == "U", 0, b)

FUNCTION PubParam(pub)
pub := pub + 1
RETURN pub

FUNCTION Deep(n)
IF n <= 1
   RETURN 1
ENDIF
RETURN n + Deep(n - 1)

FUNCTION Twice(n, m)
RETURN Once(m, n) * 10 + n

FUNCTION Once(m, n)
RETURN m - n

FUNCTION Named(n)
RETURN PROCNAME(0) + ":" + PROCNAME(1) + ":" + LTRIM(STR(n))
