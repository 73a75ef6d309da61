* GETs on database fields: a field of the current area and alias->field of another area
* are written back into their records; a character field keeps its length.
SET SCOREBOARD OFF
SET CONFIRM ON
LOCAL aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {8, 4}, aD := {0, 0}
CREATE people FIELDS aN, aT, aL, aD
CREATE stock FIELDS aN, aT, aL, aD
USE people NEW
APPEND BLANK
REPLACE NAME WITH "ann", QTY WITH 1
USE stock NEW ALIAS st
APPEND BLANK
REPLACE NAME WITH "bolt", QTY WITH 7
SELECT people
@ 1, 0 GET NAME
@ 1, 10 GET st->QTY PICTURE "9999"
READ
@ 5, 0 SAY "[" + people->NAME + "]" + STR(people->QTY, 5) + " [" + st->NAME + "]" + STR(st->QTY, 5)
