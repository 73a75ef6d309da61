* Keys of a BROWSE without a user function, one row of this table each:
* 1. A key bound by SET KEY runs its procedure and is dropped; the browse goes on.
* 2. Ctrl+U discards a cell's edit: the field keeps its value.
* 3. Ctrl+K deletes (SET DELETED OFF: the record stays in the window).
* 4. Ctrl+O recalls.
* 5. A date that does not convert is not written.
* 6. Home and Ctrl+A differ: in a cell being edited Home goes to the start of its text and
*    Ctrl+A a word left; otherwise Ctrl+F pans right, taking the cursor to the column that
*    stays, and Ctrl+A pans back.
PRIVATE cOut := "", aF := {"NAME", "BORN"}, nHits := 0
LOCAL aN := {"NAME", "BORN"}, aT := {"C", "D"}, aL := {20, 8}, aD := {0, 0}
CREATE keyst FIELDS aN, aT, aL, aD
USE keyst
APPEND BLANK
REPLACE NAME WITH "alpha", BORN WITH CTOD("01/02/03")
APPEND BLANK
REPLACE NAME WITH "beta", BORN WITH CTOD("04/05/06")
SET KEY -1 TO Hit
GO TOP
BROWSE FIELDS aF WINDOW 0, 0, 6, 40
AddLine("1: hits " + LTRIM(STR(nHits)) + " at " + LTRIM(STR(RECNO())))
GO TOP
BROWSE FIELDS aF WINDOW 0, 0, 6, 40
AddLine("2: " + TRIM(NAME))
GO TOP
BROWSE FIELDS aF WINDOW 0, 0, 6, 40
AddLine("3: deleted " + IF(DELETED(), "yes", "no"))
GO TOP
BROWSE FIELDS aF WINDOW 0, 0, 6, 40
AddLine("4: deleted " + IF(DELETED(), "yes", "no"))
GO TOP
BROWSE FIELDS aF WINDOW 0, 0, 6, 40
AddLine("5: " + DTOC(BORN))
GO TOP
BROWSE FIELDS aF WINDOW 0, 0, 6, 40
AddLine("6: " + TRIM(NAME) + " " + DTOC(BORN))
CLEAR
?? cOut
RETURN

PROCEDURE Hit(p, l, v)
nHits := nHits + 1
RETURN

PROCEDURE AddLine(c)
cOut := cOut + c + CHR(13) + CHR(10)
RETURN
