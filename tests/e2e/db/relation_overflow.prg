* Nine relations are the most one area holds; a tenth with ADDITIVE is refused.
LOCAL aN := {"N"}, aT := {"N"}, aL := {3}, aD := {0}
CREATE ta FIELDS aN, aT, aL, aD
CREATE tb FIELDS aN, aT, aL, aD
USE tb
USE ta NEW
SET RELATION TO N INTO tb, N INTO tb, N INTO tb, N INTO tb, N INTO tb, N INTO tb, N INTO tb, N INTO tb
SET RELATION TO N INTO tb ADDITIVE
? "nine:", DBRSELECT(9), "[" + DBRELATION(9) + "]", DBRSELECT(10)
SET RELATION TO N INTO tb
? "replaced:", DBRSELECT(1), DBRSELECT(2)
SET RELATION TO N INTO tb, N INTO tb, N INTO tb, N INTO tb, N INTO tb, N INTO tb, N INTO tb, N INTO tb ADDITIVE
SET RELATION TO N + 1 INTO tb ADDITIVE
? "not reached"
