* COUNT, SUM and AVERAGE with scopes and conditions.
LOCAL aN := {"NAME", "AMOUNT", "QTY"}
LOCAL aT := {"C", "N", "N"}
LOCAL aL := {8, 8, 4}
LOCAL aD := {0, 2, 0}
LOCAL i, n := -1, s1 := -1, s2 := -1, av := -1
CREATE t5 FIELDS aN, aT, aL, aD
USE t5
COUNT TO n
AVERAGE AMOUNT TO av
? "empty:", n, av
FOR i := 1 TO 4
   APPEND BLANK
   REPLACE NAME WITH "N" + LTRIM(STR(i)), AMOUNT WITH 12.5 * i, QTY WITH i
NEXT
GO 2
DELETE
COUNT TO n
? "count:", n
COUNT FOR QTY > 1 TO n
? "count for:", n
GO 3
COUNT REST TO n
? "count rest:", n
GO 2
COUNT WHILE QTY < 4 TO n
? "count while:", n
SUM AMOUNT, QTY * 2 TO s1, s2
? "sum:", s1, s2
AVERAGE AMOUNT TO av FOR QTY > 2
? "average:", av
SET DELETED ON
COUNT TO n
SUM QTY TO s1
? "deleted hidden:", n, s1
SET DELETED OFF
AVERAGE AMOUNT TO av FOR QTY > 10
? "average of none:", av
SELECT 2
COUNT IN t5 TO n
? "in alias:", n, SELECT()
USE
