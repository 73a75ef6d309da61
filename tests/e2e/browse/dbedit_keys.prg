* DBEDIT with a user function that logs each call (mode, column, record): one key script
* a row of the table; the log and the record the browse ended on are printed per case.
* The user function answers 1 (go on), 0 to Esc, and otherwise what the case's answers
* ("mode:key=answer", key 0 for any) say.
PRIVATE cLog, cAns, aCols := {"NAME", "QTY"}, cOut := ""
LOCAL aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {6, 4}, aD := {0, 0}, i
CREATE items FIELDS aN, aT, aL, aD
USE items
FOR i := 1 TO 5
   APPEND BLANK
   REPLACE NAME WITH "it" + STR(i, 1), QTY WITH i * 10
NEXT
* One window of three data rows: rows 0-1 headings and separator, 2-4 data.
Case("Down at the last record calls mode 2 and stays"   , 5, "")
Case("Up at the first record calls mode 1"              , 1, "")
Case("PgDn pages a window, PgUp back"                   , 1, "")
Case("Ctrl+PgDn, Ctrl+PgUp; Ctrl+Q C, Ctrl+Q R"         , 3, "")
Case("Enter answered 1 stays; Esc answered 0 leaves"    , 2, "4:013=1 4:027=0")
Case("Esc answered 1 stays; Enter answered 0 leaves"    , 2, "4:027=1 4:013=0")
Case("any key answered 0 leaves at once"                , 2, "7:000=0")
Case("a typed letter reaches mode 4"                    , 2, "")
SET WRAP OFF
Case("WRAP off: Right stops at the last column, Left at the first", 1, "")
SET WRAP ON
Case("WRAP on: Right on the last column goes to the first", 1, "")
CLEAR
?? cOut
RETURN

PROCEDURE Case(cName, nStart, cAnswers)
cLog := ""
cAns := cAnswers
GO nStart
DBEDIT(0, 0, 4, 30, aCols, "UF")
cOut := cOut + cName + CHR(13) + CHR(10) + "  " + cLog + "end " + LTRIM(STR(RECNO())) + ;
        " key " + LTRIM(STR(LASTKEY())) + CHR(13) + CHR(10)
RETURN

FUNCTION UF(nMode, nCol)
LOCAL i
IF nMode == 0
   RETURN 1
ENDIF
cLog := cLog + LTRIM(STR(nMode)) + "/" + LTRIM(STR(nCol)) + "/" + LTRIM(STR(RECNO())) + ":" + LTRIM(STR(LASTKEY())) + " "
FOR i := 1 TO LEN(cAns) STEP 8
   IF VAL(SUBSTR(cAns, i, 1)) == nMode .AND. ;
      (VAL(SUBSTR(cAns, i + 2, 3)) == 0 .OR. VAL(SUBSTR(cAns, i + 2, 3)) == LASTKEY())
      RETURN VAL(SUBSTR(cAns, i + 6, 1))
   ENDIF
NEXT
IF nMode == 4 .AND. LASTKEY() == 27
   RETURN 0
ENDIF
RETURN 1
