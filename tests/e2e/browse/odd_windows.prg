* Windows that do not fit: corners beyond the screen are clamped, a bottom above the top
* gives one row, a frozen count beyond the columns freezes them all, and a framed window
* too small for its rows shows what fits inside its frame. None of them fails; the last
* one stays on the screen.
LOCAL aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {30, 4}, aD := {0, 0}
PRIVATE aF := {"NAME", "QTY"}
CREATE odd FIELDS aN, aT, aL, aD
USE odd
APPEND BLANK
REPLACE NAME WITH "x", QTY WITH 1
DBEDIT(20, 70, 5, 3)
DBEDIT(-5, -5, 300, 300, aF, , , , , , , , , , , , , , , , 99)
CLEAR
BROWSE FIELDS aF WINDOW 1, 1, 3, 12 FRAME DOUBLE
@ 6, 0 SAY "done at " + LTRIM(STR(RECNO()))
