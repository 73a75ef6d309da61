* EDIT MEMO on a memo field: the edited text goes into the DBT and reads back; the status
* line is drawn in the border colour of COLOR; a clipboard that holds no text cannot be
* inserted (error 4).
LOCAL aN := {"NOTES"}, aT := {"M"}, aL := {10}, aD := {0}, cDbt
PRIVATE nClip := 5
SET SCOREBOARD OFF
CREATE memos FIELDS aN, aT, aL, aD
USE memos
APPEND BLANK
REPLACE NOTES WITH "first line" + CHR(13) + CHR(10) + "second"
EDIT MEMO NOTES WINDOW 1, 0, 4, 30 COLOR "W/N,GR+/B,W+/R,N"
USE
USE memos
cDbt := NOTES
USE
CLEAR
? "dbt:", Show(cDbt)
PrintDump(MEMOREAD("screen.txt"))
EDIT MEMO cDbt SCRAP nClip WINDOW 12, 0, 14, 30
? "not reached"

FUNCTION Show(c)
RETURN "[" + STRTRAN(STRTRAN(c, CHR(141) + CHR(10), "<s>"), CHR(13) + CHR(10), "<h>") + "]"

PROCEDURE PrintDump(cDump)
LOCAL n
cDump := STRTRAN(cDump, CHR(10), CHR(13) + CHR(10))
FOR n := 1 TO 5
   ? TRIM(LEFT(MEMOLINE(cDump, 200, n, 4, .F.), 31))
NEXT
FOR n := 27 TO 31
   ? LEFT(MEMOLINE(cDump, 200, n, 4, .F.), 66)
NEXT
RETURN
