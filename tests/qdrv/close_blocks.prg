* Closing a table frees the filter, the relation key and the LOCATE condition the commands
* gave its area, once, whichever driver opened it: 120 rounds of three blocks for a table of
* each driver would use up the 350 code blocks if a close kept them.
LOCAL i, nFound := 0, aNames := {"N"}, aTypes := {"N"}, aLens := {3}, aDecs := {0}
SET DBTYPE TO TEST DRIVER (GETENV("VOK_TEST_QDRV"))
CREATE nums FIELDS aNames, aTypes, aLens, aDecs
USE nums
APPEND BLANK
REPLACE N WITH 1
USE
FOR i = 1 TO 120
   SELECT 2
   USE nums
   SELECT 1
   USE people DBTYPE test
   SET FILTER TO AGE > 0
   SET RELATION TO 1 INTO nums
   LOCATE FOR AGE > 40
   nFound = nFound + IIF(FOUND(), 1, 0)
   USE
   SELECT 2
   USE people DBTYPE test
   SELECT 1
   USE nums
   SET FILTER TO N > 0
   SET RELATION TO 1 INTO people
   LOCATE FOR N = 1
   nFound = nFound + IIF(FOUND(), 1, 0)
   USE
NEXT
? "found:", LTRIM(STR(nFound)), "of", LTRIM(STR(2 * (i - 1)))
