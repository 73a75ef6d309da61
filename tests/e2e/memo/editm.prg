* EDIT MEMO driven by keys: Ctrl+W stores into the variable and stays in the editor, and a
* later Esc keeps what was saved; Esc alone leaves the text given; NOUPDATE edits nothing;
* the status line follows the cursor, above the frame when there is one; a user function's
* modes (2 while unaltered, 1 once altered, 6 idle) and its answer 35 save and leave;
* SCRAP receives a block and gives it back; the window, LINLENGTH, WRAP, LINE and COLUMN
* are computed values; with SET SCOREBOARD on the window moves down a row more, and Esc
* asks "Abort Edit? (Y/N)": N goes on, Y leaves the variable as it was given.
LOCAL aOut[9], i, n := 2
PRIVATE cLog := "", c1, c2, c3, c4, c5, c6, cClip := "", c7, c8, c9
SET SCOREBOARD OFF
c1 := "hello world"
EDIT MEMO c1 WINDOW 2, 0, 6, 30
aOut[1] := Show(c1)
c2 := "keep me"
EDIT MEMO c2 WINDOW 2, 0, 6, 30
aOut[2] := Show(c2)
c3 := "look only"
EDIT MEMO c3 WINDOW 2, 0, 6, 30 NOUPDATE
aOut[3] := Show(c3) + IIF(READINSERT(), " insert", " overwrite")
READINSERT(.T.)
CLEAR
c4 := "first" + CHR(13) + CHR(10) + "second line"
EDIT MEMO c4 FRAME "+-+|+-+|" WINDOW n + 1, 0, n + 6, 30 LINE 2 COLUMN 3
aOut[4] := Show(c4)
c5 := "abc"
EDIT MEMO c5 WINDOW 2, 0, 6, 30 FUNCTION EdFn
aOut[5] := Show(c5) + " log: " + cLog
c6 := "one two three"
EDIT MEMO c6 SCRAP cClip WINDOW 2, 0, 6, 30
aOut[6] := Show(c6) + " scrap: " + Show(cClip)
c7 := "aaa bbb ccc"
EDIT MEMO c7 WINDOW 2, 0, 6, 30 LINLENGTH 4 * n
aOut[7] := Show(c7)
c8 := "aaa bbb ccc"
EDIT MEMO c8 WINDOW 2, 0, 6, 30 LINLENGTH 8 WRAP n > 5
aOut[8] := Show(c8)
SET SCOREBOARD ON
CLEAR
c9 := "abort me"
EDIT MEMO c9 WINDOW 2, 0, 6, 30
aOut[9] := Show(c9)
SET SCOREBOARD OFF
CLEAR
FOR i := 1 TO 9
   ? aOut[i]
NEXT
PrintDump(MEMOREAD("screen.txt"))

FUNCTION EdFn(nMode, nLine, nCol, nPos)
cLog := cLog + LTRIM(STR(nMode)) + ":" + LTRIM(STR(nCol)) + " "
IF nMode != 3 .AND. nMode != 6 .AND. LASTKEY() == ASC("!")
   RETURN 35
ENDIF
RETURN 0

FUNCTION Show(c)
RETURN "[" + STRTRAN(STRTRAN(c, CHR(141) + CHR(10), "<s>"), CHR(13) + CHR(10), "<h>") + "]"

PROCEDURE PrintDump(cDump)
LOCAL n
cDump := STRTRAN(cDump, CHR(10), CHR(13) + CHR(10))
LOCAL cLine
FOR n := 1 TO MLCOUNT(cDump, 80, 4, .F.)
   cLine := TRIM(MEMOLINE(cDump, 80, n, 4, .F.))
   IF !EMPTY(cLine)
      ? cLine
   ENDIF
NEXT
RETURN
