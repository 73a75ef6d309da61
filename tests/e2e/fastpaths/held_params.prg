* A parameter bound while the caller's variable of the same name is saved lives exactly
* as long as the save: whatever the callee does with the name, the caller's comes back
* (or stays gone when the callee freed it) and nothing of the callee's level is left.
n := 1
? "rel", RelSet(5), n, TYPE("n")
? "pub", PubIt(6), n, TYPE("n")
n := 1
? "byref", PassOn(7), n
? "deeprel", DeepRel(8), n, TYPE("n")
n := 1
? "private", PrivSame(9), PrivDeep(10), n
? "wipe", Wipe(11), n, TYPE("n")
? "macro", MacroSet(12), n, TYPE("m12")
? "text", Mixed("t"), Mixed(13), n
x := 2
? "shared", Share(@x), x
? "chain", Chain(3), n
? "block", EVAL({|n| Twice(n)}, 14), n
? "loop", Loop(), n
? "deep", Rec(12), n
? "owns", OwnLoop(), n
RELEASE n
? "none", TYPE("n"), Rec(3), TYPE("n")
n := 1
? "cm", ClearIt(15), TYPE("n"), TYPE("x")

FUNCTION RelSet(n)
RELEASE n
n := 50
RETURN n + 1

FUNCTION PubIt(n)
PUBLIC n
n := n * 10
RETURN n

FUNCTION PassOn(n)
Bump(@n)
Bump(@n)
RETURN n

PROCEDURE Bump(v)
v := v + 100
RETURN

FUNCTION DeepRel(n)
LOCAL r := Killer()
RETURN r + IF(TYPE("n") == "U", 0, 1000)

FUNCTION Killer()
RELEASE n
RETURN 3

FUNCTION PrivSame(n)
PRIVATE n
n := n + 1
RETURN n

FUNCTION PrivDeep(n)
LOCAL r := Hider()
RETURN r + n

FUNCTION Hider()
PRIVATE n
n := 1000
RETURN n

FUNCTION Wipe(n)
WIPEVAR("n")
RETURN n

FUNCTION MacroSet(n)
PRIVATE nm := "m" + LTRIM(STR(n))
&nm := n * 2
nm := "n"
&nm := &nm + 1
RETURN n + m12

FUNCTION Mixed(n)
RETURN IF(TYPE("n") == "C", n + "!", n + 1)

FUNCTION Share(n)
RETURN Inner(n + 1) + n

FUNCTION Inner(n)
RETURN n * 100

FUNCTION Chain(n)
IF n <= 0
   RETURN 0
ENDIF
RETURN n + Chain(n - 1) + Inner(n)

FUNCTION Twice(n)
RETURN n * 2

FUNCTION Loop()
LOCAL i, s := 0
FOR i := 1 TO 50
   s := s + Twice(i)
NEXT
RETURN s

FUNCTION Rec(n)
IF n <= 0
   RETURN 0
ENDIF
RETURN n + Rec(n - 1)

FUNCTION ClearIt(n)
CLEAR MEMORY
RETURN Rec(2)

* The callee gives its parameter a value that owns storage (a pooled text, an array): the
* level's end frees it as it ends the variable.
FUNCTION OwnLoop
LOCAL k, t := 0
FOR k := 1 TO 300
   t := t + Owns(k)
NEXT
RETURN t

FUNCTION Owns(n)
IF n % 2 = 0
   n := REPLICATE("x", 40 + n % 7)
ELSE
   n := {n, n, n}
ENDIF
RETURN LEN(n)
