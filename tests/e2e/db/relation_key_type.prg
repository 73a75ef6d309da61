* A child without an index order is positioned by record number: a text key is refused.
LOCAL aN := {"NAME"}, aT := {"C"}, aL := {3}, aD := {0}
CREATE ta FIELDS aN, aT, aL, aD
CREATE tb FIELDS aN, aT, aL, aD
USE ta
APPEND BLANK
REPLACE NAME WITH "x"
USE tb NEW
APPEND BLANK
REPLACE NAME WITH "y"
SET RELATION TO RECNO() INTO ta
? "by record number:", ta->NAME, ta->(RECNO())
SET RELATION TO NAME INTO ta
? "not reached"
