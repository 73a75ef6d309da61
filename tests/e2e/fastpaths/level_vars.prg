* A parameter's variable ends with its level whatever the callee did with the name, and the
* caller's variable of the same name comes back: texts of every storage, PUBLIC, RELEASE,
* PRIVATE, by-reference passing, macros, and many calls over the same slots.
n := 7
FOR i := 1 TO 3
   ? "text", Texts(5), Texts(50), Texts(500), "n", n
NEXT
? "public", PubIt(3), TYPE("n"), n
n := 7
? "release", RelMake(4), "n", n
? "private", PrivTwice(5), "n", n
? "byref", ByRef(6), "n", n
? "relref", RelRef(8), "n", n
? "macro", MacroParam(9), "n", n, TYPE("made9")
? "same", SameTwice(1, 2), "n", n
? "nolink", NoArg(), "n", n
s := 0
FOR i := 1 TO 3000
   s := s + Leaf(i) + Texts(i % 90)
NEXT
? "many", s, "n", n
? "deep", Down(12), "n", n
RELEASE n
? "none", Leaf(3), TYPE("n")

FUNCTION Texts(n)
n := REPLICATE("x", n)
RETURN LEN(n)

FUNCTION PubIt(n)
PUBLIC n
n := n + 1
RETURN n

FUNCTION RelMake(n)
RELEASE n
n := 40
RETURN n + 1

FUNCTION PrivTwice(n)
PRIVATE n
n := 50
PRIVATE n
RETURN n + IF(TYPE("n") == "U", 0, 1)

FUNCTION ByRef(n)
Bump(@n)
Bump(@n)
RETURN n

PROCEDURE Bump(m)
m := m + 100
RETURN

FUNCTION RelRef(n)
Drop(@n)
RETURN IF(TYPE("n") == "U", -1, n)

PROCEDURE Drop(m)
RELEASE m
RETURN

FUNCTION MacroParam(n)
PRIVATE nm := "made" + LTRIM(STR(n))
&nm := n * 3
RETURN &nm

FUNCTION SameTwice(n, n)
RETURN n

FUNCTION NoArg(n)
RETURN TYPE("n")

FUNCTION Leaf(n)
RETURN n

FUNCTION Down(n)
IF n <= 0
   RETURN 0
ENDIF
n := n - 1
RETURN 1 + Down(n)
