* A SET KEY procedure during a menu: it sees the current choice stored and the menu's
* variable as READVAR, defines prompts and runs a menu of its own, and leaves a stray
* prompt behind; the outer menu goes on with its own prompts and choice, and everything is
* dropped when it ends.
PRIVATE cLog := "", n := 2, inner, k
SET KEY -1 TO Sub
@ 1, 0 PROMPT "Alpha" MESSAGE "outer message"
@ 2, 0 PROMPT "Beta"
@ 3, 0 PROMPT "Gamma"
MENU TO n
cLog := cLog + "outer" + STR(n, 2) + " rv [" + READVAR() + "] "
k := 7
MENU TO k
cLog := cLog + "left" + STR(k, 2)
CLEAR
? cLog
PrintDump(MEMOREAD("screen.txt"))

PROCEDURE Sub(p, l, v)
cLog := cLog + "in " + v + "=" + STR(n, 2) + " rv [" + READVAR() + "] "
inner := 1
@ 10, 0 PROMPT "Inner one" MESSAGE "inner"
@ 11, 0 PROMPT "Inner two"
MENU TO inner
cLog := cLog + "inner" + STR(inner, 2) + " rv [" + READVAR() + "] "
@ 12, 0 PROMPT "Stray"
RETURN

PROCEDURE PrintDump(cDump)
LOCAL j
FOR j := 1 TO 14
   ? TRIM(LEFT(NthLine(cDump, j), 40))
NEXT
FOR j := 27 TO 31
   ? LEFT(NthLine(cDump, j), 40)
NEXT
RETURN

FUNCTION NthLine(c, n)
LOCAL k
FOR k := 2 TO n
   c := SUBSTR(c, AT(CHR(10), c) + 1)
NEXT
RETURN LEFT(c, AT(CHR(10), c) - 1)
