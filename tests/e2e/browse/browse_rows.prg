* How the rows of a BROWSE change, with the user function logging its calls (mode,
* column, record):
* 1. Ctrl+N with the cursor on the last data row appends a record and scrolls the window
*    up by one row; the new record takes the last row and the cursor the first column.
* 2. With SET DELETED ON, deleting the only visible record of a filtered view ends the
*    browse as Esc; LASTKEY() is still the key that deleted it.
* 3. A nested DBEDIT started from the user function returns to the outer browse with its
*    rows, column and colours as they were.
PRIVATE cLog := "", cOut := "", aF := {"NAME", "QTY"}, nDepth := 0
LOCAL aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {6, 4}, aD := {0, 0}, i
CREATE rows FIELDS aN, aT, aL, aD
USE rows
FOR i := 1 TO 4
   APPEND BLANK
   REPLACE NAME WITH "r" + STR(i, 1), QTY WITH i
NEXT
GO 3
BROWSE FIELDS aF WINDOW 0, 0, 4, 20
AddLine("1: appended " + LTRIM(STR(LASTREC())) + " records, at " + LTRIM(STR(RECNO())))
SET DELETED ON
SET FILTER TO TRIM(NAME) == "r2"
GO TOP
BROWSE FIELDS aF WINDOW 0, 0, 4, 20 FUNCTION Logger
SET FILTER TO
AddLine("2: " + cLog + "key " + LTRIM(STR(LASTKEY())) + " r2 deleted " + IF(Deleted2(), "yes", "no"))
SET DELETED OFF
cLog := ""
GO 1
DBEDIT(0, 0, 4, 20, aF, "Outer")
AddLine("3: " + cLog)
CLEAR
?? cOut
PrintSnap(Glyphs(MEMOREAD("screen.txt")), 0, 0, 4)
PrintSnap(Glyphs(MEMOREAD("screen.txt")), 1, 0, 4)
PrintSnap(Glyphs(MEMOREAD("screen.txt")), 2, 0, 4)
PrintSnap(Glyphs(MEMOREAD("screen.txt")), 3, 0, 4)
RETURN

PROCEDURE AddLine(c)
cOut := cOut + c + CHR(13) + CHR(10)
RETURN

FUNCTION Deleted2()
LOCAL lDel
GO 2
lDel := DELETED()
RETURN lDel

FUNCTION Logger(nMode, nCol)
IF nMode != 7
   cLog := cLog + LTRIM(STR(nMode)) + "/" + LTRIM(STR(nCol)) + "/" + LTRIM(STR(RECNO())) + " "
ENDIF
RETURN 1

FUNCTION Outer(nMode, nCol)
IF nMode == 0
   RETURN 1
ENDIF
cLog := cLog + "outer " + LTRIM(STR(nMode)) + "/" + LTRIM(STR(nCol)) + "/" + LTRIM(STR(RECNO())) + " "
IF nMode == 4 .AND. LASTKEY() == 13 .AND. nDepth == 0
   nDepth := 1
   DBEDIT(6, 0, 10, 20, aF, "Inner", , , , , , , , , , "W/B,GR+/R")
   nDepth := 0
   cLog := cLog + "back at " + LTRIM(STR(RECNO())) + " "
   RETURN 1
ENDIF
IF nMode == 4 .AND. LASTKEY() == 27
   RETURN 0
ENDIF
RETURN 1

FUNCTION Inner(nMode, nCol)
IF nMode == 0
   RETURN 1
ENDIF
cLog := cLog + "inner " + LTRIM(STR(nMode)) + "/" + LTRIM(STR(nCol)) + "/" + LTRIM(STR(RECNO())) + " "
RETURN IF(nMode == 4 .AND. LASTKEY() == 27, 0, 1)

* Snapshot n: its screen rows nFrom to nTo, then their attributes up to column 39.
PROCEDURE PrintSnap(c, n, nFrom, nTo)
LOCAL j
? NthLine(c, n * 52 + 1)
FOR j := nFrom TO nTo
   ? TRIM(NthLine(c, n * 52 + 2 + j))
NEXT
FOR j := nFrom TO nTo
   ? LEFT(NthLine(c, n * 52 + 28 + j), 80)
NEXT
RETURN

* The dump is UTF-8: its line characters go back to their code page bytes.
FUNCTION Glyphs(c)
LOCAL aOff := {0, 2, 80, 106}, aByte := {196, 179, 205, 216}, i
FOR i := 1 TO LEN(aOff)
   c := STRTRAN(c, CHR(226) + CHR(IF(aOff[i] < 64, 148, 149)) + CHR(128 + aOff[i] % 64), CHR(aByte[i]))
NEXT
RETURN c

FUNCTION NthLine(c, n)
LOCAL k
FOR k := 2 TO n
   c := SUBSTR(c, AT(CHR(10), c) + 1)
NEXT
RETURN LEFT(c, AT(CHR(10), c) - 1)
