* What a menu shows, with attributes: prompts in their COLOR (normal, bar, hot letter and
* message colours), the message row blanked past a shorter message and left alone by a
* prompt without one, a centred message row, the cursor on the highlighted prompt, SET
* INTENSITY OFF drawing the bar in the normal colour.
PRIVATE cLog := "", n := 1, cC := "W/B,GR+/R,BG+/N,G/N"
SET MESSAGE TO 5
@ 1, 2 PROMPT "Open" MESSAGE "Open a file" COLOR (cC)
@ 2, 2 PROMPT "Close" MESSAGE "Shut" COLOR (cC)
@ 3, 2 PROMPT "Quit" COLOR (cC)
@ 3, 8 PROMPT " pick" HILITE "k"
MENU TO n
cLog := cLog + "left:" + STR(n, 2) + " "
SET MESSAGE TO 6 CENTER
n := 1
@ 1, 20 PROMPT "One" MESSAGE "abcdef"
@ 2, 20 PROMPT "Two" MESSAGE "ab"
MENU TO n
cLog := cLog + "centred:" + STR(n, 2) + " "
SET INTENSITY OFF
n := 2
@ 1, 30 PROMPT "Plain" COLOR (cC)
@ 2, 30 PROMPT "Dull" COLOR (cC)
MENU TO n
cLog := cLog + "intensity off:" + STR(n, 2) + " "
CLEAR
? cLog
PrintDump(MEMOREAD("screen.txt"), 6)

* Each snapshot: its cursor line, the first rows of text, the first rows of attributes.
PROCEDURE PrintDump(cDump, nSnaps)
LOCAL i, j
FOR i := 0 TO nSnaps - 1
   FOR j := 1 TO 8
      ? TRIM(LEFT(NthLine(cDump, i * 52 + j), 50))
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
