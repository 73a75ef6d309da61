* After PACK the area stands on record 1, where GO TOP leaves it with no order active,
* and the active order is set back: SKIP goes on in that order from record 1.
LOCAL aN := {"NAME", "N"}, aT := {"C", "N"}, aL := {4, 3}, aD := {0, 0}
LOCAL i, aNames := {"dd", "cc", "aa", "bb", "ee"}
CREATE pt FIELDS aN, aT, aL, aD
USE pt EXCLUSIVE
FOR i := 1 TO 5
   APPEND BLANK
   REPLACE NAME WITH aNames[i], N WITH i
NEXT
INDEX ON NAME TO ptn
INDEX ON N TO ptnum
USE pt EXCLUSIVE INDEX ptn, ptnum
SET ORDER TO 1
GO 4
DELETE
PACK
? "after pack:", RECNO(), NAME, INDEXORD(), RECCOUNT()
SKIP
? "skip:", RECNO(), NAME
GO TOP
? "top:", RECNO(), NAME
* A filter that hides record 1 is set back too, after the area went to record 1.
SET FILTER TO N > 1
GO 2
DELETE
PACK
? "filtered:", RECNO(), N, INDEXORD(), RECCOUNT()
GO TOP
? "top:", RECNO(), NAME
USE
