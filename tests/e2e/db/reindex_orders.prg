* REINDEX and PACK with an order other than the first active: every order is rebuilt, the
* active order is set back, and both index files open again afterwards.
LOCAL aN := {"NAME", "NUM"}, aT := {"C", "N"}, aL := {6, 5}, aD := {0, 0}, i
CREATE pt FIELDS aN, aT, aL, aD
USE pt EXCLUSIVE
FOR i := 1 TO 6
   APPEND BLANK
   REPLACE NAME WITH CHR(70 - i) + "x", NUM WITH i * 5 % 7
NEXT
INDEX ON NAME TO pc
INDEX ON NUM TO pn
USE pt EXCLUSIVE INDEX pc, pn
SET ORDER TO 2
GO 3
REINDEX
? "reindex:", INDEXORD(), RECNO()
walk()
GO 2
DELETE
PACK
? "pack:", INDEXORD(), RECCOUNT()
walk()
USE pt EXCLUSIVE INDEX pn, pc
? "reopened:", INDEXORD(), INDEXKEY(1), INDEXKEY(2)
walk()
SET ORDER TO 2
walk()

PROCEDURE walk
GO TOP
?
DO WHILE !EOF()
   ?? " " + NAME, NUM
   SKIP
ENDDO
RETURN
