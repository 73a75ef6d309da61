* A date that does not convert keeps the cursor in its cell for every key that leaves
* the cell (Enter, Down, PgDn, Ctrl+Home): none of them moves on or lets the next keys
* edit another cell, and the record keeps its values until the date is corrected.
LOCAL aN := {"NAME", "SINCE"}, aT := {"C", "D"}, aL := {6, 8}, aD := {0, 0}
PRIVATE aF := {"NAME", "SINCE"}
SET WRAP ON
CREATE people FIELDS aN, aT, aL, aD
USE people
APPEND BLANK
REPLACE NAME WITH "ann", SINCE WITH CTOD("01/01/99")
APPEND BLANK
REPLACE NAME WITH "bob", SINCE WITH CTOD("02/02/99")
GO TOP
BROWSE FIELDS aF WINDOW 1, 0, 8, 30
CLEAR
GO TOP
DO WHILE !EOF()
   ? RECNO(), "[" + NAME + "]", DTOC(SINCE)
   SKIP
ENDDO
