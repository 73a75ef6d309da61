* Relations by record number, filters, and scoped REPLACE.
LOCAL aN := {"ID", "NAME", "REF"}
LOCAL aT := {"N", "C", "N"}
LOCAL aL := {3, 6, 3}
LOCAL aD := {0, 0, 0}
LOCAL i
CREATE parent FIELDS aN, aT, aL, aD
CREATE child FIELDS aN, aT, aL, aD
USE child
FOR i := 1 TO 4
   APPEND BLANK
   REPLACE ID WITH i, NAME WITH "C" + LTRIM(STR(i))
NEXT
USE parent NEW
FOR i := 1 TO 4
   APPEND BLANK
   REPLACE ID WITH i, NAME WITH "P" + LTRIM(STR(i)), REF WITH 5 - i
NEXT
SET RELATION TO REF INTO child
? "rel:", DBRELATION(), DBRSELECT(), DBRELATION(2), DBRSELECT(2)
GO TOP
DO WHILE !EOF()
   ? RECNO(), NAME, child->NAME, child->(RECNO())
   SKIP
ENDDO
? "parent eof:", EOF(), child->(EOF())
GO 2
? "goto 2:", child->NAME
SET FILTER TO ID % 2 == 0
? "filter:", DBFILTER()
GO TOP
DO WHILE !EOF()
   ? RECNO(), NAME, child->NAME
   SKIP
ENDDO
SET FILTER TO
? "no filter:", "[" + DBFILTER() + "]"
REPLACE ALL NAME WITH "X" + LTRIM(STR(ID)) FOR ID > 2
GO TOP
REPLACE NEXT 2 REF WITH 9
GO TOP
DO WHILE !EOF()
   ? RECNO(), NAME, REF
   SKIP
ENDDO
SET RELATION TO
? "cleared:", DBRSELECT()
