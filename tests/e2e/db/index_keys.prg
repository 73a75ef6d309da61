* Date keys order records by date, numeric keys by value.
LOCAL aN := {"BORN", "N"}, aT := {"D", "N"}, aL := {8, 6}, aD := {0, 0}, i
CREATE dates FIELDS aN, aT, aL, aD
USE dates
FOR i := 1 TO 5
   APPEND BLANK
   REPLACE BORN WITH CTOD("01-01-2000") + (i * 37) % 11, N WITH 3 - i
NEXT
INDEX ON BORN TO dborn
DO WHILE !EOF()
   ?? RECNO()
   SKIP
ENDDO
SEEK CTOD("01-01-2000") + 4
? FOUND(), RECNO()
INDEX ON N TO dnum
DO WHILE !EOF()
   ?? N
   SKIP
ENDDO
