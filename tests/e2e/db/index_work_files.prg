* INDEX ON with little memory: the keys of 30,000 records do not fit, so the build sorts
* them through work files; the order then walks every record in key order (equal keys by
* record number), SEEK finds keys, and a REINDEX gives the same order. With the memory
* almost all taken the build stops with error 97.
LOCAL aN := {"K", "N"}, aT := {"C", "N"}, aL := {12, 6}, aD := {0, 0}, i, nBad, cPrev, nPrev
CREATE big FIELDS aN, aT, aL, aD
USE big
FOR i := 1 TO 30000
   APPEND BLANK
   REPLACE K WITH STR((i * 7919) % 10007, 8), N WITH i
NEXT
INDEX ON K + "x" TO big
? Walk()
REINDEX
? Walk()
SEEK STR(123, 8)
? FOUND(), K, LTRIM(STR(N))
SEEK STR(10006, 8)
? FOUND(), K, LTRIM(STR(N))
SEEK STR(10007, 8)
? FOUND(), EOF()
PRIVATE aHold[100]
i := 1
DO WHILE MEMORY(0) > 150 .AND. i <= 100
   aHold[i] := REPLICATE("x", 20000)
   i := i + 1
ENDDO
? "memory taken"
INDEX ON K TO small
? "not reached"

FUNCTION Walk()
LOCAL n := 0, nBad := 0, cPrev := "", nPrev := 0
GO TOP
DO WHILE !EOF()
   IF K < cPrev .OR. (K == cPrev .AND. N < nPrev)
      nBad := nBad + 1
   ENDIF
   cPrev := K
   nPrev := N
   n := n + 1
   SKIP
ENDDO
RETURN "walked " + LTRIM(STR(n)) + " out of order " + LTRIM(STR(nBad))
