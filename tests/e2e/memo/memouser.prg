* MEMOEDIT with a user function: the modes it is called in with line, column and position;
* start-up answers (34 toggles word wrap, then 0 ends start-up); an answer of 23 to a key
* saves and returns; a memo edited into a DBT memo field and read back; the block drawn
* in the unselected colour.
LOCAL aN := {"NOTES"}, aT := {"M"}, aL := {10}, aD := {0}, c, cDbt
PRIVATE cLog := "", nStart := 0
SET SCOREBOARD OFF
c := MEMOEDIT("one two", 0, 0, 4, 30, .T., "UserFn", 8)
CREATE memos FIELDS aN, aT, aL, aD
USE memos
APPEND BLANK
REPLACE NOTES WITH "first line" + CHR(13) + CHR(10) + "second"
REPLACE NOTES WITH MEMOEDIT(NOTES, 0, 0, 4, 30)
USE
USE memos
cDbt := NOTES
USE
MEMOEDIT("abcdef", 0, 0, 4, 30, , , , , , , , , "W/N,GR+/B,W/N,N,W+/R")
CLEAR
? "log:", cLog
? "result:", Show(c)
? "dbt:", Show(cDbt)
PrintDump(MEMOREAD("screen.txt"))

FUNCTION UserFn(nMode, nLine, nCol, nPos)
cLog := cLog + LTRIM(STR(nMode)) + ":" + LTRIM(STR(nLine)) + "," + LTRIM(STR(nCol)) + "," + LTRIM(STR(nPos)) + " "
IF nMode == 3
   nStart := nStart + 1
   RETURN IIF(nStart == 1, 34, 0)
ENDIF
IF nMode != 0 .AND. LASTKEY() == ASC("!")
   RETURN 23
ENDIF
RETURN 0

FUNCTION Show(c)
RETURN "[" + STRTRAN(STRTRAN(c, CHR(141) + CHR(10), "<s>"), CHR(13) + CHR(10), "<h>") + "]"

PROCEDURE PrintDump(cDump)
LOCAL n
cDump := STRTRAN(cDump, CHR(10), CHR(13) + CHR(10))
? LEFT(MEMOLINE(cDump, 200, 1, 4, .F.), 30)
? LEFT(MEMOLINE(cDump, 200, 2, 4, .F.), 30)
? LEFT(MEMOLINE(cDump, 200, 27, 4, .F.), 30)
? LEFT(MEMOLINE(cDump, 200, 28, 4, .F.), 30)
RETURN
