* Recursions whose steps leave each level's parameter binding pending, and then something
* else at the deepest level: a macro, TYPE() and STORE see and change the deepest level's own
* parameter, a callee reads it by name, RELEASE and PUBLIC take it away, SAVE and RESTORE
* write and read it, an element of a STATIC array is out of range. Every caller gets its own
* parameter back, and the outer variable of the name is back at the end.
n := 100
cn := "n"
Warm()
? "sum", Sum(6), n
? "look", Look(5), n
? "drop", Drop(4), n
? "public", Pub(3), TYPE("n")
n := 100
? "saved", Saved(3), n
? "element", Elem(4), n

FUNCTION Sum(n)
IF n == 0
   ? "deepest", &cn, TYPE("n")
   STORE 7 TO &cn
   RETURN n
ENDIF
RETURN Sum(n - 1) + n

FUNCTION Look(n)
IF n == 0
   RETURN Peek()
ENDIF
RETURN Look(n - 1) * 10 + n

* The caller's parameter by name.
FUNCTION Peek
RETURN n + 1

FUNCTION Drop(n)
IF n == 0
   RELEASE n
   RETURN TYPE("n")
ENDIF
RETURN Drop(n - 1) + STR(n, 2)

FUNCTION Pub(n)
IF n == 0
   PUBLIC n
   STORE 5 TO &cn
   RETURN n
ENDIF
RETURN Pub(n - 1) + n

FUNCTION Saved(n)
IF n == 0
   SAVE TO pend ALL LIKE n
   STORE 9 TO &cn
   RESTORE FROM pend ADDITIVE
   RETURN n
ENDIF
RETURN Saved(n - 1) * 10 + n

FUNCTION Elem(n)
STATIC a[3]
IF n == 0
   RETURN a[n + 4]
ENDIF
RETURN Elem(n - 1) + n

* Freed slots for the bindings to take.
PROCEDURE Warm
PRIVATE a1 := 1, a2 := 2, a3 := 3, a4 := 4, a5 := 5, a6 := 6, a7 := 7, a8 := 8
RETURN

FUNCTION USERERROR(nErr, cMsg, cOp, cSrc, nLine, cProc)
? "error", nErr, cMsg, cSrc, nLine, cProc, "n", n
RETURN 0
