* SORT of a table of 30,000 records (270 KB) under the default memory, on two keys, the
* first descending: every record comes out, in key order.
LOCAL aN := {"GRP", "NUM"}, aT := {"C", "N"}, aL := {3, 5}, aD := {0, 0}
LOCAL i, n := 0, nBad := 0, cPrev := "", nPrev := 0, nSum := 0
CREATE big FIELDS aN, aT, aL, aD
USE big
FOR i := 1 TO 30000
   APPEND BLANK
   REPLACE GRP WITH STR(i % 37, 3), NUM WITH (i * 7919) % 30011
NEXT
? "table bytes:", LTRIM(STR(HEADER() + RECCOUNT() * RECSIZE()))
SORT TO sorted ON GRP /D, NUM
USE sorted
DO WHILE .NOT. EOF()
   IF n > 0 .AND. (GRP > cPrev .OR. (GRP == cPrev .AND. NUM < nPrev))
      nBad := nBad + 1
   ENDIF
   cPrev := GRP
   nPrev := NUM
   nSum := nSum + NUM
   n := n + 1
   SKIP
ENDDO
? "records:", LTRIM(STR(n)), "out of order:", LTRIM(STR(nBad)), "sum:", LTRIM(STR(nSum))
GO TOP
? "first:", GRP, NUM
GO BOTTOM
? "last:", GRP, NUM
