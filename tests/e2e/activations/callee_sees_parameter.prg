* A parameter is a PRIVATE variable of its level: every procedure it calls sees it by name
* (in translated statements and through the general loop), through a macro, TYPE() and
* STORE, and may change it, RELEASE it or make it PUBLIC. What the callee did is what the
* caller sees when it returns, and the outer variable of the same name comes back at the
* caller's own return.
n := "outer"
? "fib", Fib(15), n
? "read", Reader(7), n
? "update", Updater(3), n
? "store", Storer(4), n
? "release", Releaser(5), n
? "public", Publisher(6), TYPE("n"), n
? "wipe", Wiper(8), TYPE("n")
? "again", Again(2, 9), n
? "deep", Deep(6), n

FUNCTION Fib(n)
IF n < 2
   RETURN n
ENDIF
RETURN Fib(n - 1) + Fib(n - 2)

FUNCTION Reader(n)
RETURN Peek() + n

* Reads the caller's n: by name in a translated statement, by a macro, by TYPE().
FUNCTION Peek
LOCAL c := "n", k
k := n * 10
? "  peek", n, &c, TYPE("n"), TYPE(c), k
RETURN k

FUNCTION Updater(n)
Bump()
Bump()
RETURN n

* n := n + 1 on the caller's parameter, then through a macro.
PROCEDURE Bump
PRIVATE c := "n"
n := n + 1
&c := &c + 100
? "  bump", n
RETURN

FUNCTION Storer(n)
Put()
RETURN n

PROCEDURE Put
STORE n * 3 TO n
? "  put", n, TYPE("n")
RETURN

FUNCTION Releaser(n)
Drop()
? "  after drop", TYPE("n")
RETURN 1

PROCEDURE Drop
RELEASE n
? "  dropped", TYPE("n")
RETURN

FUNCTION Publisher(n)
Pub()
? "  after pub", TYPE("n"), n
RETURN 1

* PUBLIC of a name a caller's level holds as its parameter.
PROCEDURE Pub
PUBLIC n
? "  pub", TYPE("n"), n
n := "made public"
RETURN

FUNCTION Wiper(n)
LOCAL r
r := WIPEVAR("n")
? "  wiped", r, TYPE("n")
RETURN 1

* A second PARAMETERS in the body binds the arguments again.
FUNCTION Again
PARAMETERS a, b
PRIVATE s := STR(PCOUNT(), 2) + TYPE("a") + TYPE("b")
PARAMETERS n
s := s + " " + TYPE("n") + TYPE("a") + STR(n, 3)
RETURN s

* Every level reads the parameter of the level above it by name.
FUNCTION Deep(n)
IF n == 0
   RETURN 0
ENDIF
RETURN Deep2(n - 1) + n

FUNCTION Deep2(m)
LOCAL up := n
IF m == 0
   RETURN up
ENDIF
RETURN Deep(m - 1) * 2 + up
