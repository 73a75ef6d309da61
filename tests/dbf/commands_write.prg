* Tables made by PACK, ZAP, COPY TO and APPEND FROM, for an independent reader to check.
LOCAL aN := {"NAME", "AMOUNT", "NOTES"}
LOCAL aT := {"C", "N", "M"}
LOCAL aL := {8, 7, 10}
LOCAL aD := {0, 2, 0}
LOCAL i
CREATE packed FIELDS aN, aT, aL, aD
USE packed EXCLUSIVE
FOR i := 1 TO 5
   APPEND BLANK
   REPLACE NAME WITH "N" + LTRIM(STR(i)), AMOUNT WITH i * 1.25, NOTES WITH REPLICATE(CHR(64 + i), i * 300)
NEXT
GO 2
DELETE
GO 4
DELETE
PACK
COPY TO copied FOR AMOUNT > 2
USE
CREATE zapped FIELDS aN, aT, aL, aD
USE zapped EXCLUSIVE
APPEND FROM packed
ZAP
USE
CREATE appended FIELDS aN, aT, aL, aD
USE appended EXCLUSIVE
APPEND FROM packed FOR AMOUNT < 5
USE
* SORT, TOTAL and JOIN write their tables too (memo texts and deletion marks included).
USE packed
COPY TO work
USE work EXCLUSIVE
GO 2
DELETE
SORT TO sorted ON AMOUNT /D
TOTAL ON LEFT(NAME, 1) TO totalled
SELECT 2
USE appended
SELECT 1
JOIN WITH appended TO joined FOR AMOUNT > appended->AMOUNT FIELDS NAME, AMOUNT
CLOSE ALL
