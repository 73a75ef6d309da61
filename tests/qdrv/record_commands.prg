* Every record command on a table of the test driver, opened with DBTYPE while the
* current type stays the built-in one: text exports, new tables (COPY TO, TOTAL, JOIN,
* SORT) made and opened through the same driver, imports, and the commands that walk it.
LOCAL aNames := {"CITY", "AMT"}, aTypes := {"C", "N"}, aLens := {5, 6}, aDecs := {0, 2}
SET DATE ANSI
SET DBTYPE TO TEST DRIVER (GETENV("VOK_TEST_QDRV"))
USE people DBTYPE test
COPY TO psdf SDF FIELDS NAME, AGE, BORN, OK, QTY, RATE, SCORE
? "sdf:", SHOW("PSDF.TXT")
COPY TO pdel DELIMITED FIELDS NAME, AGE, BORN, OK, NOTE, QTY, RATE
? "delimited:", SHOW("PDEL.TXT")
COPY TO pcopy FOR AGE > 30
USE pcopy DBTYPE test
? "copy:", RECCOUNT(), FCOUNT()
LIST NAME, AGE, NOTE, DELETED()
USE people DBTYPE test
SORT TO psort ON AGE
USE psort DBTYPE test
? "sort:", RECCOUNT()
LIST NAME, AGE, DELETED()
USE people DBTYPE test
INDEX ON NAME TO pname
TOTAL ON NAME TO ptot FIELDS AGE, QTY
USE ptot DBTYPE test
? "total:", RECCOUNT()
LIST NAME, AGE, QTY
CREATE cities FIELDS aNames, aTypes, aLens, aDecs DBTYPE test
SELECT 2
USE cities DBTYPE test
APPEND BLANK
REPLACE CITY WITH "oslo", AMT WITH 1.5
APPEND BLANK
REPLACE CITY WITH "rome", AMT WITH 2
SELECT 1
USE people DBTYPE test
JOIN WITH cities TO pjoin FOR AGE > 30 FIELDS NAME, CITY, AMT
SELECT 3
USE pjoin DBTYPE test
? "join:", RECCOUNT(), FCOUNT()
LIST
USE
SELECT 2
ZAP
APPEND FROM pdel DELIMITED FIELDS CITY
APPEND FROM psdf SDF FIELDS CITY
? "import:", RECCOUNT()
LIST
REPLACE ALL AMT WITH RECNO() * 2
SUM AMT TO nSum
COUNT FOR AMT > 4 TO nCount
? "sum:", nSum, "count:", nCount
DELETE ALL FOR AMT > 8
COUNT FOR DELETED() TO nCount
? "deleted:", nCount
CLOSE ALL

FUNCTION SHOW(cName)
RETURN STRTRAN(STRTRAN(MEMOREAD(cName), CHR(13) + CHR(10), "|"), CHR(26), "<EOF>")
