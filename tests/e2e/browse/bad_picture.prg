* A pictures array with an element that is not a text is error 17 with the array's
* element named; the browse never starts.
LOCAL aN := {"NAME"}, aT := {"C"}, aL := {4}, aD := {0}
PRIVATE aCols := {"NAME", "NAME"}, aPics := {"@!", 7}
CREATE pics FIELDS aN, aT, aL, aD
USE pics
APPEND BLANK
DBEDIT(0, 0, 5, 20, aCols, , aPics)
