* JOIN's field list names the other table's field through its alias (itm->QTY, while the
* outer table has a QTY of its own); SET INDEX TO takes its files up to an IN clause and
* opens them in that area.
LOCAL aN := {"ID", "QTY"}, aT := {"N", "N"}, aL := {3, 4}, aD := {0, 0}
CREATE orders FIELDS aN, aT, aL, aD
CREATE items FIELDS aN, aT, aL, aD
USE items NEW ALIAS itm
APPEND BLANK
REPLACE ID WITH 1, QTY WITH 30
APPEND BLANK
REPLACE ID WITH 2, QTY WITH 20
APPEND BLANK
REPLACE ID WITH 1, QTY WITH 15
INDEX ON QTY TO byqty
INDEX ON ID TO byid
SET INDEX TO
USE orders NEW ALIAS ord
APPEND BLANK
REPLACE ID WITH 1, QTY WITH 99
APPEND BLANK
REPLACE ID WITH 2, QTY WITH 98
JOIN WITH itm TO joined FOR ID = itm->ID FIELDS ID, itm->QTY
USE joined NEW
? "joined:", FCOUNT(), FIELD(1), FIELD(2)
DO WHILE !EOF()
  ? ID, QTY
  SKIP
ENDDO
SELECT ord
SET INDEX TO byqty, byid IN itm
? "in itm:", itm->(INDEXORD()), itm->(INDEXKEY(1)), itm->(INDEXKEY(2))
? "current:", ALIAS(), INDEXORD()
GO TOP IN itm
? "first by QTY:", itm->QTY
