* SORT with little memory: the keys of 30,000 records do not fit, so they are sorted
* through work files; the new table holds every record in key order, equal keys in the
* order they were walked (here the order of an index, not the record numbers). With the
* memory almost all taken SORT stops with error 97 naming the table it was to write.
LOCAL aN := {"K", "N"}, aT := {"C", "N"}, aL := {12, 6}, aD := {0, 0}, i, nCount, nBad, cPrev, nPrev
CREATE big FIELDS aN, aT, aL, aD
USE big
FOR i := 1 TO 30000
   APPEND BLANK
   REPLACE K WITH STR((i * 7919) % 1009, 8), N WITH 30001 - i
NEXT
INDEX ON N TO bign
SORT TO sorted ON K
USE sorted
nCount := 0
nBad := 0
cPrev := ""
nPrev := 0
DO WHILE .NOT. EOF()
   IF K < cPrev .OR. (K == cPrev .AND. N < nPrev)
      nBad := nBad + 1
   ENDIF
   cPrev := K
   nPrev := N
   nCount := nCount + 1
   SKIP
ENDDO
? "records:", LTRIM(STR(nCount)), "out of order:", LTRIM(STR(nBad))
USE big
PRIVATE aHold[100]
i := 1
DO WHILE MEMORY(0) > 150 .AND. i <= 100
   aHold[i] := REPLICATE("x", 20000)
   i := i + 1
ENDDO
? "memory taken"
SORT TO nomem ON K
? "not reached"
