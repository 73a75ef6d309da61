* LOCAL declarations run again and again must give each call its own variables with the
* initial values the declaration names, also after the symbol table changed under them.
LOCAL i, s := 0
FOR i := 1 TO 50
   s := s + Two(i)
NEXT
? "loop", s
? "kinds", Kinds(3)
? "rec", Rec(5)
? "same names", One(1), Two(1), One(2)
PUBLIC w1, w2
w1 := 1
w2 := 2
? "wipe", Two(4), WIPEVAR("w1"), Two(5), WIPEVAR("w2"), Two(6), TYPE("w1")
CLEAR MEMORY
? "clear", Two(7), Two(8)
? "block", EVAL({|x| Two(x)}, 9)
? "deep", Nest(3)

FUNCTION Two(n)
LOCAL a := n, b := 1
RETURN a + b

FUNCTION One(n)
LOCAL a := n * 100, b
RETURN a + IF(TYPE("b") == "L", 0, 1)

FUNCTION Kinds(n)
LOCAL t := "x" + STR(n, 1), l := n > 2, d := CTOD("") , e := {n, n + 1}, c := {|| n * 2}, f := 2.5, z
RETURN t + IF(l, "T", "F") + IF(EMPTY(d), "E", "D") + STR(e[2], 2) + STR(EVAL(c), 2) + STR(f, 4, 1) + TYPE("z")

FUNCTION Rec(n)
LOCAL k := n
IF n > 0
   k := k + Rec(n - 1)
ENDIF
RETURN k

FUNCTION Nest(n)
LOCAL a := n
IF n > 0
   RETURN STR(a, 1) + Nest(n - 1) + STR(a, 1)
ENDIF
RETURN "-"
