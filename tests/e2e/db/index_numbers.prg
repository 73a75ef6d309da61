* Numeric keys in numeric order: the builder, key replacements, appends, SEEK, SOFTSEEK,
* a relation into a numeric index, and REINDEX.
LOCAL aN := {"AMT", "TAG"}, aT := {"N", "C"}, aL := {10, 4}, aD := {2, 0}, i
LOCAL aV := {3, 1, 2, -5, 1000.25, 0, -0.5, -1000}
CREATE amounts FIELDS aN, aT, aL, aD
USE amounts
FOR i := 1 TO LEN(aV)
   APPEND BLANK
   REPLACE AMT WITH aV[i], TAG WITH "r" + LTRIM(STR(i))
NEXT
INDEX ON AMT TO amtn
? "built:"
DO WHILE !EOF()
   ?? AMT
   SKIP
ENDDO
SEEK 1000.25
? "seek 1000.25:", FOUND(), RECNO()
SEEK -5
? "seek -5:", FOUND(), RECNO()
SEEK 1.5
? "seek 1.5:", FOUND(), EOF()
SET SOFTSEEK ON
SEEK 1.5
? "softseek 1.5:", FOUND(), AMT
SEEK -2000
? "softseek -2000:", FOUND(), AMT
SEEK 5000
? "softseek 5000:", FOUND(), EOF()
SET SOFTSEEK OFF
* Key replacements and appends keep the order.
GO 2
REPLACE AMT WITH -3
APPEND BLANK
REPLACE AMT WITH 2.5, TAG WITH "r9"
GO TOP
? "changed:"
DO WHILE !EOF()
   ?? AMT
   SKIP
ENDDO
GO BOTTOM
? "bottom:", AMT
SKIP -1
? "before:", AMT
* A relation from a table of numbers into the numeric index.
LOCAL aN2 := {"WANT"}, aT2 := {"N"}, aL2 := {10}, aD2 := {2}
CREATE wants FIELDS aN2, aT2, aL2, aD2
USE wants NEW
APPEND BLANK
REPLACE WANT WITH -3
APPEND BLANK
REPLACE WANT WITH 7
SET RELATION TO WANT INTO amounts
GO 1
? "related -3:", amounts->TAG, amounts->(EOF())
GO 2
? "related 7:", amounts->(EOF())
SELECT amounts
REINDEX
GO TOP
? "reindexed:"
DO WHILE !EOF()
   ?? AMT
   SKIP
ENDDO
