* MENU TO driven by keys, one case a row: the start value, SET WRAP and SET CONFIRM, the
* keys typed (in menu_keys.keys, in the same order) and the number stored.
PRIVATE cLog := "", n
Case("start 2, Esc stores 0"         , 2, .F., .F.)
Case("start 2, Enter"                , 2, .F., .F.)
Case("start 0 counts as 1"           , 0, .F., .F.)
Case("start past the last"           , 9, .F., .F.)
Case("start a text"                  , "x", .F., .F.)
Case("Up at first, no wrap"          , 1, .F., .F.)
Case("Up at first, wrap"             , 1, .T., .F.)
Case("Down past last, no wrap"       , 1, .F., .F.)
Case("Down past last, wrap"          , 1, .T., .F.)
Case("Left and Right"                , 1, .F., .F.)
Case("End then Home"                 , 2, .F., .F.)
Case("Ctrl+F, Ctrl+A"                , 1, .F., .F.)
Case("Ctrl+X Ctrl+X Ctrl+E"          , 1, .F., .F.)
Case("Ctrl+D, Ctrl+S"                , 1, .F., .F.)
Case("PgDn accepts"                  , 1, .F., .F.)
Case("PgUp accepts"                  , 3, .F., .F.)
Case("Ctrl+C accepts"                , 2, .F., .F.)
Case("Ctrl+R accepts"                , 2, .F., .F.)
Case("hot d, no confirm"             , 1, .F., .F.)
Case("hot letter not first (x)"      , 1, .F., .F.)
Case("unknown letter, then Enter"    , 2, .F., .F.)
Case("hot D moves, confirm"          , 1, .F., .T.)
Case("hot of current, confirm"       , 1, .F., .T.)
Case("other keys do nothing"         , 1, .F., .F.)
Case("Esc with SET ESCAPE OFF"       , 1, .F., .F.)
* Prompts whose hot letters repeat: the search starts after the current prompt and wraps.
SET CONFIRM ON
n := 1
@ 1, 10 PROMPT "Save"
@ 2, 10 PROMPT "Sort"
@ 3, 10 PROMPT "Stop"
MENU TO n
cLog := cLog + LEFT("s s s s, confirm" + SPACE(30), 30) + STR(n, 3) + CHR(13) + CHR(10)
SET CONFIRM OFF
n := 3
@ 1, 10 PROMPT "Save"
@ 2, 10 PROMPT "Sort"
@ 3, 10 PROMPT " stop"
MENU TO n
cLog := cLog + LEFT("S from the current, blank lead" + SPACE(30), 30) + STR(n, 3) + CHR(13) + CHR(10)
* No prompts: 0 at once, no key read.
n := 5
MENU TO n
cLog := cLog + LEFT("no prompts" + SPACE(30), 30) + STR(n, 3) + CHR(13) + CHR(10)
* A variable that does not exist yet starts on the first prompt and is created.
@ 1, 10 PROMPT "One"
@ 2, 10 PROMPT "Two"
MENU TO fresh
cLog := cLog + LEFT("new variable" + SPACE(30), 30) + STR(fresh, 3) + CHR(13) + CHR(10)
CLEAR
? cLog

PROCEDURE Case(cName, xStart, lWrap, lConfirm)
SET WRAP (lWrap)
SET CONFIRM (lConfirm)
IF cName == "Esc with SET ESCAPE OFF"
   SET ESCAPE OFF
ENDIF
n := xStart
@ 1, 10 PROMPT "Add"
@ 2, 10 PROMPT "Delete"
@ 3, 10 PROMPT "Exit" HILITE "x"
MENU TO n
cLog := cLog + LEFT(cName + SPACE(30), 30) + STR(n, 3) + CHR(13) + CHR(10)
RETURN
