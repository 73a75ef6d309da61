* A code-block literal in an expression compiled at run time (a command's condition, an
* index key, a relation, TYPE(), a macro) is registered when it is first used and goes
* with the expression: every statement below runs 1,000 times (INDEX ON 300) and leaves
* the free memory where its first run left it. A literal whose block is kept (stored in a
* variable or an array element, or a macro's result) stays and runs.
LOCAL aN := {"AMT", "NAME"}, aT := {"N", "C"}, aL := {5, 8}, aD := {0, 0}
LOCAL i, x, m, b, cb := "{|| 5}", cf := "f()", ce := "EVAL({|| 2})"
PUBLIC pb, aK[1]
CREATE tb FIELDS aN, aT, aL, aD
USE tb
APPEND BLANK
REPLACE AMT WITH 7, NAME WITH "seven"
APPEND BLANK
REPLACE AMT WITH 8, NAME WITH "eight"
COPY TO tc
INDEX ON AMT TO ta
SELECT 2
USE tc
FOR i := 0 TO 1000
   COUNT FOR EVAL({|| AMT > 7}) TO x
   m := IIF(i == 0, MEMORY(0), m)
NEXT
? "COUNT FOR:", x, MEMORY(0) = m
FOR i := 0 TO 1000
   LOCATE FOR EVAL({|| AMT == 8})
   m := IIF(i == 0, MEMORY(0), m)
NEXT
? "LOCATE FOR:", RECNO(), MEMORY(0) = m
FOR i := 0 TO 1000
   SET FILTER TO EVAL({|| AMT == 8})
   GO TOP
   m := IIF(i == 0, MEMORY(0), m)
NEXT
? "SET FILTER:", RECNO(), MEMORY(0) = m
SET FILTER TO
FOR i := 0 TO 1000
   SET RELATION TO EVAL({|| AMT}) INTO tb
   GO BOTTOM
   m := IIF(i == 0, MEMORY(0), m)
NEXT
? "SET RELATION:", tb->NAME, MEMORY(0) = m
SET RELATION TO
FOR i := 0 TO 300
   INDEX ON NAME + EVAL({|| "a"}) TO tn
   m := IIF(i == 0, MEMORY(0), m)
NEXT
GO TOP
? "INDEX ON:", NAME, MEMORY(0) = m
SET INDEX TO
FOR i := 0 TO 1000
   x := TYPE("EVAL({|| 1})")
   m := IIF(i == 0, MEMORY(0), m)
NEXT
? "TYPE():", x, MEMORY(0) = m
FOR i := 0 TO 1000
   x := &ce
   m := IIF(i == 0, MEMORY(0), m)
NEXT
? "macro:", x, MEMORY(0) = m
b := &cb
aK[1] := &cb
x := &cf
COUNT FOR TYPE("pb := {|| 9}") = "U" TO i
? "kept:", EVAL(b), EVAL(aK[1]), EVAL(x), EVAL(pb)

FUNCTION f
LOCAL c := "{|| 7}"
RETURN &c
