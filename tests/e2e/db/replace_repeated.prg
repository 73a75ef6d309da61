* REPLACE run again and again (in loops, once a record) means each time what it says: the
* fields its names find after another table with the fields in another order is opened in
* the area, a WITH expression that runs the same REPLACE again in another area, a code
* block and a macro in the expression, variables as their current callers declare them,
* numbers laid out in fields of several widths and decimals (halves, values that round to
* zero, the widest that fit), and an error on the third record, with its operand and line.
LOCAL aN := {"A", "B", "C"}, aT := {"N", "C", "N"}, aL := {8, 6, 10}, aD := {2, 0, 4}
LOCAL i, aValues
PRIVATE cExpr := "", nMacro
CREATE first FIELDS aN, aT, aL, aD
aN := {"C", "A", "B"}
aT := {"N", "N", "C"}
aL := {10, 8, 6}
aD := {4, 2, 0}
CREATE second FIELDS aN, aT, aL, aD
USE first
FillTable(3)
USE second
FillTable(3)
CLOSE ALL
DumpRecords("first", 3, 25)
DumpRecords("second", 3, 25)

* The same REPLACE run again from inside its own WITH expression, in another area.
SELECT 1
USE first
SELECT 2
USE second
APPEND BLANK
SELECT 1
APPEND BLANK
PutPairs(2)
Show("first")
SELECT 2
Show("second")
CLOSE ALL

* A code block, a macro and a variable of the caller in the expression.
USE first
ZAP
FOR nMacro := 1 TO 3
   APPEND BLANK
   cExpr := "nMacro * " + LTRIM(STR(nMacro * 100))
   REPLACE A WITH EVAL({|x| x * 3}, nMacro), C WITH &cExpr
NEXT
OneCaller()
TwoCaller()
Show("first")
CLOSE ALL

* Numbers in fields: halves, typed decimals stored below their half, values that round
* to zero, whole numbers, the widest values that fit.
aN := {"W62", "W40", "W125", "W31"}
aT := {"N", "N", "N", "N"}
aL := {6, 4, 12, 3}
aD := {2, 0, 5, 1}
CREATE numbers FIELDS aN, aT, aL, aD
USE numbers
aValues := {2.675, 1.005, -0.001, -0.004, 0.5, -2.5, 1E-10, 12.3456789, 99.995, -9.95, 0, 7, 0.285, 1.015}
FOR i := 1 TO LEN(aValues)
   APPEND BLANK
   REPLACE W62 WITH aValues[i], W40 WITH aValues[i], W125 WITH aValues[i], W31 WITH aValues[i] / 10
NEXT
CLOSE ALL
DumpRecords("numbers", LEN(aValues), 26)

* An error in a WITH expression on the third record.
USE first
FOR i := 1 TO 5
   APPEND BLANK
   REPLACE A WITH i, B WITH IIF(i < 3, "ok", i)
NEXT

PROCEDURE FillTable(n)
   LOCAL i
   FOR i := 1 TO n
      APPEND BLANK
      REPLACE A WITH i / 4, B WITH "r" + LTRIM(STR(i)), C WITH i * 1.00005
   NEXT
RETURN

PROCEDURE PutPairs(n)
   REPLACE A WITH InnerValue(n), B WITH "p" + LTRIM(STR(n)), C WITH n
RETURN

FUNCTION InnerValue(n)
   IF n > 1
      SELECT 2
      PutPairs(n - 1)
      SELECT 1
   ENDIF
RETURN n * 10

PROCEDURE OneCaller()
   PRIVATE nVal := 11
   PutLast()
RETURN

PROCEDURE TwoCaller()
   PRIVATE nVal := 22
   APPEND BLANK
   PutLast()
RETURN

PROCEDURE PutLast()
   REPLACE A WITH nVal, B WITH "last"
RETURN

PROCEDURE Show(cWhat)
   ? cWhat + ":"
   GO TOP
   DO WHILE !EOF()
      ?? " [" + STR(A, 8, 2) + "|" + B + "|" + STR(C, 10, 4) + "]"
      SKIP
   ENDDO
RETURN

* The record bytes of the table file, each record bracketed.
PROCEDURE DumpRecords(cTable, nRecords, nLength)
   LOCAL cFile := MEMOREAD(cTable + ".dbf"), nFields := 4, nAt, k
   IF cTable != "numbers"
      nFields := 3
   ENDIF
   nAt := 32 + 32 * nFields + 1
   ? cTable + ":"
   FOR k := 1 TO nRecords
      ?? " [" + SUBSTR(cFile, nAt + (k - 1) * nLength + 2, nLength - 1) + "]"
   NEXT
RETURN
