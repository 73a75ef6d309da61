* TOTAL, UPDATE, JOIN and SORT release every condition and value they register: run more
* times than the table of code blocks has room for, they still work. Then TOTAL on a key
* that is not a text ends with error 4.
LOCAL aN := {"CODE", "QTY"}, aT := {"C", "N"}, aL := {3, 4}, aD := {0, 0}
LOCAL i
CREATE one FIELDS aN, aT, aL, aD
CREATE two FIELDS aN, aT, aL, aD
USE two
APPEND BLANK
REPLACE CODE WITH "a", QTY WITH 1
SELECT 2
USE one
APPEND BLANK
REPLACE CODE WITH "a", QTY WITH 0
FOR i := 1 TO 400
   GO TOP
   TOTAL ON CODE TO t FOR QTY >= 0 WHILE .T.
   SELECT 1
   GO TOP
   SELECT 2
   UPDATE ON CODE FROM two REPLACE QTY WITH QTY + two->QTY
   JOIN WITH two TO j FOR CODE == two->CODE
   GO TOP
   SORT TO s ON CODE FOR QTY > 0 WHILE .T.
NEXT
GO TOP
? "qty:", LTRIM(STR(QTY))
USE s
? "sorted:", RECCOUNT(), CODE
USE j
? "joined:", RECCOUNT(), CODE
USE t
? "totalled:", RECCOUNT(), QTY
USE one
TOTAL ON QTY TO t
