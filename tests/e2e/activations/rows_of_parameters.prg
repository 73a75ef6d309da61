* What a callee does to the names of its callers' parameters, by name: RELEASE and PUBLIC of
* the caller's parameter, WIPEVAR of a parameter (refused while it hides another variable),
* a by-reference alias handed down a recursion and released at the bottom; after each
* return the callers see what they held, or nothing where the variable was released.
n := 1
? "release", Outer(5), TYPE("n"), n
? "public", PubOuter(6), TYPE("n"), n
? "wipe", Wipe(7), TYPE("n"), n
total := 10
? "alias", Down(@total, 4), total
? "again", Outer(8), PubOuter(9), TYPE("n"), n

FUNCTION Outer(n)
LOCAL r := Inner()
RETURN r + " " + TYPE("n")

FUNCTION Inner
RELEASE n
RETURN TYPE("n")

FUNCTION PubOuter(n)
LOCAL r := PubInner()
RETURN r + " " + TYPE("n") + STR(n, 3)

FUNCTION PubInner
PUBLIC n
n := 42
RETURN TYPE("n")

FUNCTION Wipe(n)
LOCAL w := WIPEVAR("N")
RETURN IF(w, "wiped", "kept") + " " + TYPE("n") + STR(n, 3)

FUNCTION Down(t, k)
LOCAL r
t := t + k
IF k == 0
   RELEASE t
   RETURN TYPE("t")
ENDIF
r := Down(@t, k - 1)
RETURN r + " " + TYPE("t")
