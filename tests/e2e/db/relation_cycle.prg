* A relation chain that would lead back to its own area is refused.
LOCAL aN := {"N"}, aT := {"N"}, aL := {3}, aD := {0}
CREATE ta FIELDS aN, aT, aL, aD
CREATE tb FIELDS aN, aT, aL, aD
CREATE tc FIELDS aN, aT, aL, aD
USE ta
APPEND BLANK
REPLACE N WITH 1
USE tb NEW
APPEND BLANK
REPLACE N WITH 1
USE tc NEW
APPEND BLANK
REPLACE N WITH 1
SELECT ta
SET RELATION TO N INTO tb
SELECT tb
SET RELATION TO N INTO tc
? "chain a-b-c:", ta->(DBRSELECT()), tb->(DBRSELECT())
SELECT tc
SET RELATION TO N INTO ta
? "not reached"
