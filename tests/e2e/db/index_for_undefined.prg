* An index whose FOR condition names a variable that is gone: the key update raises error 7
* inside the condition, and the screen names the variable, read before the tables (and the
* condition with them) are closed.
LOCAL aN := {"AMT", "NAME"}, aT := {"N", "C"}, aL := {5, 8}, aD := {0, 0}
PRIVATE XYZ := 1
CREATE tb FIELDS aN, aT, aL, aD
USE tb
APPEND BLANK
REPLACE AMT WITH 7, NAME WITH "seven"
INDEX ON NAME TO ix FOR XYZ = 1
RELEASE XYZ
REPLACE NAME WITH "zz"
? "not reached"
