* READs that nest: a SET KEY procedure registers GETs of its own and runs READ LOCAL; the
* outer READ goes on in the same field with its text. A READ LOCAL in a procedure that
* made no GETs of its own edits nothing and drops none of the outer ones. ACCEPT inside a SET KEY
* procedure of ACCEPT.
SET SCOREBOARD OFF
SET CONFIRM ON
PRIVATE a, b, inner, calls, t
a := "aaaa"
b := "bbbb"
inner := "iiii"
calls := 0
SET KEY -1 TO Popup
@ 1, 0 GET a
@ 1, 6 GET b
READ
@ 10, 0 SAY "1 " + a + " " + b + " " + inner + " " + STR(calls, 1)
SET KEY -1 TO NoGets
@ 1, 0 GET a
@ 1, 6 GET b
READ
@ 11, 0 SAY "2 " + a + " " + b
SET KEY -1 TO InAccept
t := "outer"
ACCEPT TO t
@ 12, 0 SAY "3 [" + t + "] " + inner
@ 0, 0 CLEAR TO 2, 79

PROCEDURE Popup(p, l, v)
calls := calls + 1
@ 2, 0 SAY v
@ 2, 6 GET inner
READ LOCAL
RETURN

PROCEDURE NoGets(p, l, v)
READ LOCAL
RETURN

PROCEDURE InAccept(p, l, v)
ACCEPT TO inner
RETURN
