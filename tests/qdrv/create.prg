* CREATE through the driver from arrays, then the new table used, filled and read.
LOCAL aNames[4], aTypes[4], aLens[4], aDecs[4]
SET DBTYPE TO TEST DRIVER (GETENV("VOK_TEST_QDRV"))
aNames[1] = "code"
aNames[2] = "price"
aNames[3] = "sold"
aNames[4] = "when"
aTypes[1] = "C"
aTypes[2] = "n"
aTypes[3] = "L"
aTypes[4] = "D"
aLens[1] = 6
aLens[2] = 8
aLens[3] = 0
aLens[4] = 0
aDecs[1] = 0
aDecs[2] = 2
aDecs[3] = 0
aDecs[4] = 0
CREATE items FIELDS aNames, aTypes, aLens, aDecs DBTYPE test
USE items DBTYPE test
? DBTYPE(), ALIAS(), FCOUNT(), RECCOUNT(), EOF()
? FIELDNAME(1), FIELDNAME(2), FIELDNAME(4)
APPEND BLANK
REPLACE code WITH "A-1", price WITH 12.5, sold WITH .T., when WITH CTOD("01/02/03")
APPEND BLANK
REPLACE code WITH "B-2", price WITH 3
GO TOP
DO WHILE !EOF()
   ? RECNO(), code, price, sold, when
   SKIP
ENDDO
? RECCOUNT()
CLOSE ALL
? USED()
