* A column separator that is neither a text nor an array is error 4.
LOCAL aN := {"NAME"}, aT := {"C"}, aL := {4}, aD := {0}
PRIVATE aCols := {"NAME"}
CREATE seps FIELDS aN, aT, aL, aD
USE seps
APPEND BLANK
DBEDIT(0, 0, 5, 20, aCols, , , , , 5)
