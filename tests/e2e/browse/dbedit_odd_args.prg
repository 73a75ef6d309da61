* DBEDIT takes the default for an argument whose kind its place does not take: a .T. as
* the heading, column or footing separator, the footings, the frame, the colours or the
* editable flag draws the plain browse. A top row below the screen starts the window on
* the last row, and the cursor is left on the screen.
LOCAL aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {6, 4}, aD := {0, 0}
PRIVATE aCols := {"NAME", "QTY"}, nRow, nCol
CREATE items FIELDS aN, aT, aL, aD
USE items
APPEND BLANK
REPLACE NAME WITH "bolt", QTY WITH 5
APPEND BLANK
REPLACE NAME WITH "cog", QTY WITH 9
GO TOP
CLEAR
DBEDIT(1, 1, 5, 30, aCols, "", "", "", .T., .T., .T.)
DBEDIT(7, 1, 11, 30, aCols, "", "", "", "", "", "", .T., "", "", .T., .T., .T.)
DBEDIT(30)
nRow := ROW()
nCol := COL()
@ 13, 0 SAY "after DBEDIT(30): row " + LTRIM(STR(nRow)) + " col " + LTRIM(STR(nCol))
@ 14, 0 SAY "done"
