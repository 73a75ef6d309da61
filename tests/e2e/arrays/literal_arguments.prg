* Array literals alive at once are arrays of their own: two arguments of one call, the
* lists of ACHOICE, CREATE ... FIELDS and ADECLARE; a literal in a loop is made afresh.
LOCAL i, x
KEYBOARD CHR(24) + CHR(13)
x := ACHOICE(10, 40, 14, 50, {"a", "b", "c"}, {.T., .F., .T.})
CLEAR
? "chosen", x
? Two({1, 2}, {3, 4, 5})
FOR i := 1 TO 1000
   x := Two({i, 2}, {3, 4, 5})
NEXT
? x
FOR i := 1 TO 1000
   x := {i, 2}
NEXT
? LEN(x), x[1]
CREATE T FIELDS {"ID", "NAME"}, {"N", "C"}, {4, 10}, {0, 0}
USE T
? FCOUNT(), FIELD(1), FIELD(2)
APPEND BLANK
REPLACE ID WITH 5, NAME WITH "x"
? ID, NAME
USE
ADECLARE({"P1", "P2"}, {2, 3})
? LEN(P1), LEN(P2)

FUNCTION Two(x, y)
RETURN STR(LEN(x), 1) + STR(LEN(y), 1) + STR(x[1], 4) + STR(y[1], 2)
