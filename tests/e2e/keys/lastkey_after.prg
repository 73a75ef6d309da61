* LASTKEY() after an interactive command is the last key taken from the keyboard, whatever
* ended the command. In DBEDIT and BROWSE a user function's answer 0 only makes the current
* key Esc: {Down}{Enter}, {Down}{F5} and {Esc} answered 0 leave LASTKEY() at 13, -4 and 27.
* ACHOICE, MENU TO, MEMOEDIT and READ end on their own keys likewise.
LOCAL aN := {"NAME"}, aT := {"C"}, aL := {6}, aD := {0}, n, c, g1, g2
PRIVATE cOut := "", aF := {"NAME"}
SET SCOREBOARD OFF
CREATE two FIELDS aN, aT, aL, aD
USE two
APPEND BLANK
REPLACE NAME WITH "one"
APPEND BLANK
REPLACE NAME WITH "two"
GO TOP
LASTKEY(0)
DBEDIT(1, 1, 5, 30, aF, "UF")
Tell("DBEDIT Down Enter")
GO TOP
LASTKEY(0)
DBEDIT(1, 1, 5, 30, aF, "UF")
Tell("DBEDIT Down F5")
GO TOP
LASTKEY(0)
DBEDIT(1, 1, 5, 30, aF, "UF")
Tell("DBEDIT Esc")
GO TOP
LASTKEY(0)
DBEDIT(1, 1, 5, 30, aF)
Tell("DBEDIT without a user function, Down Enter")
GO TOP
LASTKEY(0)
BROWSE FIELDS aF WINDOW 1, 1, 5, 30 FUNCTION UF
Tell("BROWSE Down F5")
n := ACHOICE(1, 1, 5, 20, {"alpha", "beta"})
Tell("ACHOICE Down Enter, chose " + LTRIM(STR(n)))
n := ACHOICE(1, 1, 5, 20, {"alpha", "beta"})
Tell("ACHOICE Esc, chose " + LTRIM(STR(n)))
CLEAR
@ 1, 1 PROMPT "first"
@ 2, 1 PROMPT "second"
MENU TO n
Tell("MENU TO Down Enter, chose " + LTRIM(STR(n)))
c := MEMOEDIT("memo", 1, 1, 5, 30)
Tell("MEMOEDIT x Ctrl+W: " + c)
c := MEMOEDIT("memo", 1, 1, 5, 30)
Tell("MEMOEDIT x Esc: " + c)
CLEAR
g1 := "ab"
g2 := "cd"
@ 1, 1 GET g1
@ 2, 1 GET g2
READ
Tell("READ Enter PgDn: " + g1 + g2)
@ 1, 1 GET g1
@ 2, 1 GET g2
READ
Tell("READ Esc: " + g1 + g2)
CLEAR
?? cOut
RETURN

PROCEDURE Tell(cWhat)
cOut := cOut + cWhat + ": LASTKEY() " + LTRIM(STR(LASTKEY())) + CHR(13) + CHR(10)
RETURN

* Answers 0 (leave) to Enter, F5 and Esc, 1 (go on) to every other key (LASTKEY(0) before
* each browse keeps the previous one's last key from ending it at its first idle call).
FUNCTION UF(nMode)
IF LASTKEY() == 13 .OR. LASTKEY() == -4 .OR. LASTKEY() == 27
   RETURN 0
ENDIF
RETURN 1
