* WHEN, VALID and RANGE: skipping, keeping the cursor, GOTOGET, the RANGE message and
* UPDATED, READ SAVE.
SET SCOREBOARD ON
SET CONFIRM ON
PRIVATE log, tries, a, b, n, msg
a := "a"
b := "b"
log := ""
* 1. Every WHEN false: READ ends at once.
@ 5, 0 GET a WHEN Visit("a", .F.)
@ 5, 2 GET b WHEN Visit("b", .F.)
READ
@ 10, 0 SAY "1 " + log + " " + a + b
* 2. A VALID that fails keeps the cursor, even with nothing typed.
tries := 0
@ 5, 0 GET a VALID Twice()
READ
@ 11, 0 SAY "2 " + STR(tries, 1)
* 3. A VALID that calls GOTOGET(1) sends READ to the first GET.
log := ""
@ 5, 0 GET a WHEN Visit("a", .T.)
@ 5, 2 GET b WHEN Visit("b", .T.) VALID Back()
READ
@ 12, 0 SAY "3 " + log
* 4. RANGE 1 to 10: 11 is refused with the message, 5 is taken; an unchanged 20 passes.
n := 0
msg := ""
@ 5, 0 GET n PICTURE "99" RANGE 1, 10 WHEN Row0()
READ
@ 13, 0 SAY "4 " + STR(n, 2) + " [" + msg + "]"
n := 20
@ 5, 0 GET n PICTURE "99" RANGE 1, 10
READ
@ 14, 0 SAY "5 " + STR(n, 2)
* 6. UPDATED() after cursor keys only, and after typing.
@ 5, 0 GET a
READ
@ 15, 0 SAY "6 " + IF(UPDATED(), "T", "F")
@ 5, 0 GET a
READ
@ 16, 0 SAY "7 " + IF(UPDATED(), "T", "F") + " " + a
* 8. READ SAVE keeps the GETs for the next READ.
@ 5, 0 GET a
READ SAVE
READ
@ 17, 0 SAY "8 " + a
@ 0, 0 CLEAR TO 5, 79

FUNCTION Visit(name, result)
log := log + name
RETURN result

FUNCTION Twice()
tries := tries + 1
RETURN tries >= 2

FUNCTION Back()
IF log == "ab"
   GOTOGET(1)
ENDIF
RETURN .T.

FUNCTION Row0()
msg := RTRIM(Cells(0, 39, 30))
RETURN .T.

FUNCTION Cells(r, c, n)
LOCAL s := SAVESCREEN(r, c, r, c + n - 1), t := "", k
FOR k := 1 TO n
   t := t + SUBSTR(s, k * 4 - 3, 1)
NEXT
RETURN t
