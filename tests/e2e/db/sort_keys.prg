* SORT's key order for each kind of field, ascending and descending: negative numbers,
* zero and fractions, blank and set dates, logicals, texts with /C (the accented e of code page 860 upper-cased), a memo field; records
* of equal keys keep the order of the walk.
LOCAL aN := {"ID", "AMT", "DAY", "OK", "NAME", "NOTE"}
LOCAL aT := {"N", "N", "D", "L", "C", "M"}
LOCAL aL := {2, 7, 8, 1, 4, 10}
LOCAL aD := {0, 2, 0, 0, 0, 0}
LOCAL aAmt := {3, -2.5, 0, -10, 0.25, -0.5, 3}
LOCAL aDay := {"1999.03.01", "", "1998.12.31", "", "2001.01.01", "1999.03.01", "1998.12.31"}
LOCAL aName := {"b", "A", "a", "B", CHR(130), CHR(144), "c"}
LOCAL aNote := {"mid", "", "zz", "a long text that goes on", "a long", "mid", "b"}
LOCAL i, aKey
SET DATE ANSI
CREATE kinds FIELDS aN, aT, aL, aD
USE kinds
FOR i := 1 TO 7
   APPEND BLANK
   REPLACE ID WITH i, AMT WITH aAmt[i], DAY WITH CTOD(aDay[i]), OK WITH (i % 3 == 0), NAME WITH aName[i], NOTE WITH aNote[i]
NEXT
SORT TO s1 ON AMT
SORT TO s2 ON AMT /D
SORT TO s3 ON DAY
SORT TO s4 ON DAY /D
SORT TO s5 ON OK /D
SORT TO s6 ON NAME
SORT TO s7 ON NAME /C
SORT TO s8 ON NAME /C /D
SORT TO s9 ON NOTE
INDEX ON -ID TO kdesc
SORT TO s10 ON OK
aKey := {"AMT", "AMT /D", "DAY", "DAY /D", "OK /D", "NAME", "NAME /C", "NAME /C /D", "NOTE", "OK, walked by -ID"}
FOR i := 1 TO 10
   USE ("s" + LTRIM(STR(i)))
   ?? PAD(aKey[i] + ":", 20)
   DO WHILE .NOT. EOF()
      ?? LTRIM(STR(ID)) + " "
      SKIP
   ENDDO
   ?
NEXT
