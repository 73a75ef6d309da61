* A column separator that is neither a text nor an array is error 4: a variable passed by
* reference is taken and fails when its number is read (a number given as a value takes
* the default).
LOCAL aN := {"NAME"}, aT := {"C"}, aL := {4}, aD := {0}
PRIVATE aCols := {"NAME"}, nSep := 5
CREATE seps FIELDS aN, aT, aL, aD
USE seps
APPEND BLANK
DBEDIT(0, 0, 5, 20, aCols, , , , , @nSep)
