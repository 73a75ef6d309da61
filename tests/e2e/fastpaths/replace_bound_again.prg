* The same REPLACE run again and again: its WITH expression is bound once and its image used
* again, and bound afresh once a name has left the symbol table (WIPEVAR) in between.
LOCAL aN := {"N", "C"}, aT := {"N", "C"}, aL := {8, 12}, aD := {0, 0}, k
CREATE rba FIELDS aN, aT, aL, aD
USE rba
FOR k := 1 TO 4
   APPEND BLANK
NEXT
GO TOP
PRIVATE aaa, bbb
aaa := 1
bbb := "b"
FOR k := 1 TO 4
   Put(k)
   ? RECNO(), N, C
   SKIP
NEXT
* AAA leaves the table between the runs and comes back: the expression finds it again.
GO TOP
FOR k := 1 TO 3
   aaa := k * 100
   REPLACE N WITH aaa + k, C WITH bbb + STR(k, 1)
   ? "after", k, N, C
   WIPEVAR("AAA")
   PRIVATE aaa
NEXT
* Without AAA the same REPLACE raises the error of a missing variable.
RELEASE aaa
WIPEVAR("AAA")
REPLACE N WITH aaa + k, C WITH bbb + STR(k, 1)
? "not reached"

PROCEDURE Put(nk)
* A PRIVATE of this level hides the caller's name: the bound expression reads the one in sight.
PRIVATE bbb
bbb := "p" + LTRIM(STR(nk))
REPLACE N WITH aaa * nk + 0.25, C WITH bbb
aaa := aaa + 1
RETURN
