* A GET on a field of a UNIQUE index: a value that would duplicate another record's key
* leaves the field as it was, without its VALID; READ goes on.
SET SCOREBOARD OFF
SET CONFIRM ON
LOCAL aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {8, 4}, aD := {0, 0}
PRIVATE nValid := 0
CREATE people FIELDS aN, aT, aL, aD
USE people
APPEND BLANK
REPLACE NAME WITH "ann", QTY WITH 1
APPEND BLANK
REPLACE NAME WITH "bob", QTY WITH 2
INDEX ON NAME TO pname UNIQUE
GO 2
@ 1, 0 GET NAME VALID Counted()
@ 1, 10 GET QTY PICTURE "9999"
READ
@ 5, 0 SAY "[" + NAME + "]" + STR(QTY, 5) + STR(UNIQUEVIOL(), 3) + STR(nValid, 3)
GO 2
@ 2, 0 GET NAME VALID Counted()
READ
@ 6, 0 SAY "[" + NAME + "]" + STR(UNIQUEVIOL(), 3) + STR(nValid, 3)

FUNCTION Counted()
nValid := nValid + 1
RETURN .T.
