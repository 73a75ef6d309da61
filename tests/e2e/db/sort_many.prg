* SORT of more records than one array holds (the companion keeps its notes in several),
* on two keys, the second descending: every record comes out, in order.
LOCAL aN := {"K1", "K2"}, aT := {"N", "C"}, aL := {6, 4}, aD := {0, 0}
LOCAL i, nBad := 0, nPrev := -1, cPrev := "", nSum := 0
CREATE src FIELDS aN, aT, aL, aD
USE src
FOR i := 1 TO 20000
   APPEND BLANK
   REPLACE K1 WITH (i * 7919) % 1000, K2 WITH STR(i % 97, 4)
NEXT
SORT TO big ON K1, K2 /D
USE big
? "records:", LTRIM(STR(RECCOUNT()))
DO WHILE .NOT. EOF()
   IF K1 < nPrev .OR. (K1 == nPrev .AND. K2 > cPrev)
      nBad := nBad + 1
   ENDIF
   nPrev := K1
   cPrev := K2
   nSum := nSum + K1
   SKIP
ENDDO
? "out of order:", LTRIM(STR(nBad)), "sum:", LTRIM(STR(nSum))
GO TOP
? "first:", K1, K2
GO BOTTOM
? "last:", K1, K2
