* CONTINUE in an area where LOCATE never ran.
LOCAL aN := {"NAME"}, aT := {"C"}, aL := {8}, aD := {0}
CREATE t4 FIELDS aN, aT, aL, aD
USE t4
APPEND BLANK
CONTINUE
