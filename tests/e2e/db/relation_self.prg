* A relation from an area into itself is refused.
LOCAL aN := {"N"}, aT := {"N"}, aL := {3}, aD := {0}
CREATE ta FIELDS aN, aT, aL, aD
USE ta
SET RELATION TO N INTO ta
? "not reached"
