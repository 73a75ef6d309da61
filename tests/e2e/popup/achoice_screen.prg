* What a list shows, with attributes: a framed ACHOICE in its colours (items, bar, frame,
* disabled items), hot letters in their own colour (from a hot-letter array, else the
* first letter; none on a disabled item), a scroll bar whose thumb follows the bar, the
* window paging; a POPUP with a double frame and a blank thumb; a list without a frame
* with its scroll bar on the left, SET INTENSITY OFF drawing the bar in the items colour.
PRIVATE cLog := "", n := 1
PRIVATE aList := {"Apple", "Banana", "Cherry", "Date", "Elder", "Fig", "Grape"}
PRIVATE aSel := {.T., .F., .T., .T., .T., .T., .T.}, aHot := {"l", "", "r"}
PRIVATE aShort := {"One", "Two"}
n := ACHOICE(1, 0, 5, 12, aList, aSel, "", 1, , aHot, "GR+/N", "S", "W/B,N/W,B+/B,R/B", .T., .T., CHR(178), "BG+/B")
cLog := cLog + "framed:" + STR(n, 2) + " "
n := 2
POPUP 1, 14, 6, 24 TO n OPTIONS aShort FRAME DOUBLE ELEVATOR .T. COLOR "W/N,N/W,G/N"
cLog := cLog + "popup:" + STR(n, 2) + " "
SET INTENSITY OFF
n := ACHOICE(1, 28, 3, 36, aList, .T., "", 6, 0, , , , "W/B,N/W", .T., .F., "*")
cLog := cLog + "plain:" + STR(n, 2)
CLEAR
? cLog
PrintDump(MEMOREAD("screen.txt"), 6)

* Each snapshot: its cursor line, rows 0 to 6 of text (frames in plain letters) and of
* attributes, columns 0 to 39.
PROCEDURE PrintDump(cDump, nSnaps)
LOCAL i, j
FOR i := 0 TO nSnaps - 1
   FOR j := 1 TO 8
      ? TRIM(LEFT(Plain(NthLine(cDump, i * 52 + j)), 40))
   NEXT
   FOR j := 27 TO 34
      ? LEFT(NthLine(cDump, i * 52 + j), 80)
   NEXT
NEXT
RETURN

FUNCTION NthLine(c, n)
LOCAL k
FOR k := 2 TO n
   c := SUBSTR(c, AT(CHR(10), c) + 1)
NEXT
RETURN LEFT(c, AT(CHR(10), c) - 1)

* The dump is UTF-8: its frame characters as letters (single lines - | and + corners,
* double lines = H and # corners, the shaded block %).
FUNCTION Plain(c)
LOCAL cFrom := CHR(148) + CHR(128) + CHR(148) + CHR(130) + CHR(149) + CHR(144) + CHR(149) + CHR(145) + ;
               CHR(150) + CHR(147) + CHR(148) + CHR(140) + CHR(148) + CHR(144) + CHR(148) + CHR(148) + ;
               CHR(148) + CHR(152) + CHR(149) + CHR(148) + CHR(149) + CHR(151) + CHR(149) + CHR(154) + ;
               CHR(149) + CHR(157)
LOCAL cTo := "-|=H%++++####", i
FOR i := 1 TO LEN(cTo)
   c := STRTRAN(c, CHR(226) + SUBSTR(cFrom, i * 2 - 1, 2), SUBSTR(cTo, i, 1))
NEXT
RETURN c
