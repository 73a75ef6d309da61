* Statements that read fields of the selected table by their plain names while fields come
* first: sums and appends of text and number fields, compares of them in order, a field that
* shadows a variable of the same name (and the variable again once variables come first or
* the table is closed; an update of such a name is the variable's, from the field's value),
* values changed by REPLACE inside the loop, the blank record at the
* end, fields of other kinds (date, logical, memo) and a field of another area read through
* its alias. The error of a text field added to a number names its line.
LOCAL aN := {"NAME", "AMOUNT", "BORN", "OK", "NOTE"}, aT := {"C", "N", "D", "L", "M"}
LOCAL aL := {6, 8, 8, 1, 10}, aD := {0, 2, 0, 0, 0}
LOCAL nSum := 0, nOrdered := 0, cLast := "", cAll := "", nBig := 0, i, dLast, lAny := .F.
PRIVATE AMOUNT := 1000, nPriv := 0, cNote := ""
SET DATE ANSI
CREATE fr FIELDS aN, aT, aL, aD
USE fr
FOR i := 1 TO 6
   APPEND BLANK
   REPLACE NAME WITH CHR(64 + (i * 5) % 7) + "x", AMOUNT WITH i * 1.25 - 3, BORN WITH CTOD("2000.01.01") + i, OK WITH i % 2 == 0, NOTE WITH "n" + STR(i, 1)
NEXT
GO TOP
DO WHILE !EOF()
   nSum := nSum + AMOUNT
   nPriv := nPriv + AMOUNT * 2
   cAll := cAll + NAME
   IF NAME > cLast
      nOrdered := nOrdered + 1
   ENDIF
   IF AMOUNT >= 1.5
      nBig := nBig + 1
   ENDIF
   cLast := NAME
   dLast := BORN
   IF OK
      lAny := .T.
   ENDIF
   cNote := cNote + NOTE
   SKIP
ENDDO
? "scan", nSum, nPriv, cAll, nOrdered, nBig, dLast, lAny, cNote
? "at end", EOF(), "[" + NAME + "]", AMOUNT, nSum + AMOUNT
SET EXACT ON
GO TOP
nOrdered := 0
DO WHILE !EOF()
   IF NAME = "Cx"
      nOrdered := nOrdered + 1
   ENDIF
   IF NAME = "C"
      nOrdered := nOrdered + 10
   ENDIF
   SKIP
ENDDO
SET EXACT OFF
GO TOP
DO WHILE !EOF()
   IF NAME = "C"
      nOrdered := nOrdered + 100
   ENDIF
   SKIP
ENDDO
? "exact", nOrdered
GO TOP
nSum := 0
FOR i := 1 TO 3
   nSum := nSum + AMOUNT
   REPLACE AMOUNT WITH AMOUNT + 100
   nSum := nSum + AMOUNT
NEXT
? "fresh", nSum, AMOUNT
GO TOP
AMOUNT := AMOUNT + 1
? "update", M->AMOUNT, AMOUNT
M->AMOUNT := 1000
SET PRECEDENCE TO VARIABLES
nSum := 0
FOR i := 1 TO 3
   nSum := nSum + AMOUNT
NEXT
? "variables", nSum
SET PRECEDENCE TO FIELDS
SELECT 2
nSum := 0
FOR i := 1 TO 3
   nSum := nSum + AMOUNT + fr->AMOUNT
NEXT
? "other area", nSum
SELECT 1
USE
nSum := 0
FOR i := 1 TO 3
   nSum := nSum + AMOUNT
NEXT
? "closed", nSum
USE fr
nSum := 1
nSum := nSum + NAME
? "not reached"
