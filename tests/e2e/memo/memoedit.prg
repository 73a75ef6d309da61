* MEMOEDIT driven by keys: Ctrl+W gives the edited text, Esc the text it was given; with
* SET SCOREBOARD on Esc asks "Abort Edit? (Y/N)" and N goes on editing; a view-only edit
* changes nothing and leaves the insert flag off; word wrap while typing.
LOCAL aOut[6], i
SET SCOREBOARD OFF
aOut[1] := Show(MEMOEDIT("hello world", 1, 0, 5, 30))
aOut[2] := Show(MEMOEDIT("keep me", 1, 0, 5, 30))
SET SCOREBOARD ON
aOut[3] := Show(MEMOEDIT("abc", 2, 0, 6, 30))
aOut[4] := Show(MEMOEDIT("abc", 2, 0, 6, 30))
aOut[5] := Show(MEMOEDIT("read only", 2, 0, 6, 30, .F.)) + IIF(READINSERT(), " insert", " overwrite")
aOut[6] := Show(MEMOEDIT("aaa bbb", 2, 0, 6, 30, , , 8))
SET SCOREBOARD OFF
CLEAR
FOR i := 1 TO LEN(aOut)
   ? aOut[i]
NEXT
? "the screen at the abort prompt:"
PrintDump(MEMOREAD("screen.txt"))

FUNCTION Show(c)
RETURN "[" + STRTRAN(STRTRAN(c, CHR(141) + CHR(10), "<s>"), CHR(13) + CHR(10), "<h>") + "]"

PROCEDURE PrintDump(cDump)
LOCAL n
cDump := STRTRAN(cDump, CHR(10), CHR(13) + CHR(10))
FOR n := 1 TO MIN(MLCOUNT(cDump, 80, 4, .F.), 8)
   ? TRIM(MEMOLINE(cDump, 80, n, 4, .F.))
NEXT
RETURN
