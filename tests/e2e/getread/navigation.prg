* Moving between GETs: SET WRAP, READEXIT, the key, and the fields READ entered (each
* WHEN logs its field), one case per row.
SET SCOREBOARD OFF
SET CONFIRM ON
PRIVATE log, a, b, c
LOCAL i
LOCAL wraps := { .F., .T., .F., .F., .T., .F., .F., .F., .F., .F., .F., .F., .F., .F., .F. }
LOCAL exits := { .F., .F., .T., .F., .F., .T., .F., .F., .F., .F., .F., .F., .F., .F., .F. }
LOCAL escs := { .T., .T., .T., .T., .T., .T., .T., .T., .T., .T., .T., .T., .F., .T., .T. }
LOCAL what := { "Up on the first", "Up on the first", "Up on the first", "Down on the last", ;
   "Down on the last", "Down on the last", "Enter on the last", "Ctrl+End", "Ctrl+Home", ;
   "Tab", "Shift+Tab", "PgDn", "Esc ignored", "Esc keeps", "PgDn writes" }
FOR i := 1 TO LEN(what)
   SET WRAP (wraps[i])
   READEXIT(exits[i])
   SET ESCAPE (escs[i])
   log := ""
   a := " "
   b := " "
   c := " "
   @ 0, 0 GET a WHEN Visit("a")
   @ 0, 2 GET b WHEN Visit("b")
   @ 0, 4 GET c WHEN Visit("c")
   READ
   @ i + 1, 0 SAY STR(i, 2) + " " + LEFT(what[i] + SPACE(18), 18) + IF(wraps[i], " WRAP", "     ") + ;
      IF(exits[i], " EXIT", "     ") + " " + log + " [" + a + b + c + "]"
NEXT
@ 0, 0 CLEAR TO 0, 79

FUNCTION Visit(name)
log := log + name
RETURN .T.
