* A label form whose numbers cannot be right (2,147,483,647 lines between labels) is
* refused with error 4 before anything is printed, never printed as blank lines without end.
LOCAL aN := {"NAME"}, aT := {"C"}, aL := {6}, aD := {0}
CREATE names FIELDS aN, aT, aL, aD
USE names
APPEND BLANK
REPLACE NAME WITH "ann"
MEMOWRIT("ok.lbl", "VOKLABEL" + CHR(10) + "L|1|10|0|3|0|1" + CHR(10) + "R|NAME" + CHR(10))
MEMOWRIT("huge.lbl", "VOKLABEL" + CHR(10) + "L|1|10|0|2147483647|0|1" + CHR(10) + "R|NAME" + CHR(10))
LABEL FORM ok TO FILE ok
? "ok lines:", MLCOUNT(MEMOREAD("ok.txt"), 80)
LABEL FORM huge
? "not reached"
