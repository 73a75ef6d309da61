* A macro as the field behind an alias names that field: in expressions, in code blocks
* and as the target of REPLACE, 1,000 times over.
LOCAL aN := {"AMT", "NAME"}, aT := {"N", "C"}, aL := {5, 8}, aD := {0, 0}
LOCAL i
PRIVATE f := "AMT", ta := "tb", g := "na" + "me"
CREATE tb FIELDS aN, aT, aL, aD
USE tb
APPEND BLANK
REPLACE AMT WITH 7, NAME WITH "seven"
SELECT 2
? tb->AMT, tb->&f, &ta->&f, tb->&g, &ta->&g
REPLACE tb->&f WITH 9
? tb->AMT, EVAL({|| tb->&f + 1})
FOR i := 1 TO 1000
   REPLACE tb->&f WITH i, tb->&g WITH "n" + LTRIM(STR(i))
NEXT
? tb->&f, &ta->&g
