* WHILE and FOR over the records of a browse, logged by the user function as
* mode/record:key (idle calls left out).
* 1. BROWSE WHILE: Down past the last record for which it holds calls mode 5 and stays.
* 2. BROWSE FOR passes records over: Down from 1 reaches 3, then 5; PgUp goes back.
* 3. DBEDIT with WHILE and FOR procedures: the same records.
* 4. A user function that closes the table ends the browse cleanly.
PRIVATE cLog := "", cOut := "", aF := {"NAME", "QTY"}
LOCAL aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {6, 4}, aD := {0, 0}, i
CREATE cond FIELDS aN, aT, aL, aD
USE cond
FOR i := 1 TO 6
   APPEND BLANK
   REPLACE NAME WITH "c" + STR(i, 1), QTY WITH i
NEXT
GO 2
BROWSE FIELDS aF WINDOW 0, 0, 6, 20 WHILE QTY <= 3 FUNCTION UF
AddLine("1: " + cLog)
cLog := ""
GO 1
BROWSE FIELDS aF WINDOW 0, 0, 6, 20 FOR QTY % 2 == 1 FUNCTION UF
AddLine("2: " + cLog)
cLog := ""
GO 1
DBEDIT(0, 0, 6, 20, aF, "UF", , , , , , , "LOW", "ODD")
AddLine("3: " + cLog)
cLog := ""
GO 1
DBEDIT(0, 0, 6, 20, aF, "CLOSER")
AddLine("4: " + cLog + " used " + IF(USED(), "yes", "no"))
CLEAR
?? cOut
RETURN

PROCEDURE AddLine(c)
cOut := cOut + c + CHR(13) + CHR(10)
RETURN

FUNCTION LOW()
RETURN QTY <= 5

FUNCTION ODD()
RETURN QTY % 2 == 1

FUNCTION UF(nMode, nCol)
IF nMode == 0 .OR. nMode == 7
   RETURN 1
ENDIF
cLog := cLog + LTRIM(STR(nMode)) + "/" + LTRIM(STR(RECNO())) + ":" + LTRIM(STR(LASTKEY())) + " "
RETURN IF(nMode == 4 .AND. LASTKEY() == 27, 0, 1)

FUNCTION CLOSER(nMode, nCol)
IF nMode == 4
   cLog := cLog + "closing"
   USE
ENDIF
RETURN 1
