* Creates a table of every field kind, fills it, reopens it and reads it back.
LOCAL aN := {"NAME", "AMOUNT", "BORN", "OK", "NOTES"}
LOCAL aT := {"C", "N", "D", "L", "M"}
LOCAL aL := {8, 7, 8, 1, 10}
LOCAL aD := {0, 2, 0, 0, 0}
LOCAL i
CREATE people FIELDS aN, aT, aL, aD
USE people
? "empty:", RECCOUNT(), RECNO(), EOF(), BOF()
? "layout:", FCOUNT(), RECSIZE(), HEADER()
FOR i := 1 TO 5
   APPEND BLANK
   REPLACE NAME WITH "P" + LTRIM(STR(i)), AMOUNT WITH i * 1.25, OK WITH (i % 2 == 0)
NEXT
GO 2
REPLACE BORN WITH CTOD("24-12-1999"), NOTES WITH REPLICATE("ab", 300)
GO 3
REPLACE NAME WITH "a name that is too long", AMOUNT WITH -1234.567
DELETE
USE
USE people
? "count:", RECCOUNT()
DO WHILE !EOF()
   ? RECNO(), "[" + NAME + "]", AMOUNT, OK, DELETED(), LEN(NOTES), "[" + DTOS(BORN) + "]"
   SKIP
ENDDO
? "after:", RECNO(), EOF(), "[" + NAME + "]", AMOUNT, OK, LEN(NOTES)
GO 2
? "memo:", LEFT(NOTES, 6), RIGHT(NOTES, 4), LEN(NOTES)
REPLACE NOTES WITH "short"
? "rewritten:", NOTES
GO 3
RECALL
? "recalled:", DELETED()
GO 99
? "beyond:", RECNO(), EOF()
GO TOP
SKIP -1
? "before top:", RECNO(), BOF()
GO BOTTOM
? "bottom:", RECNO()
SKIP 10
? "skip 10:", RECNO(), EOF()
SKIP -1
? "back:", RECNO(), EOF()
CLOSE ALL
USE people
GO 2
? "reopened:", NOTES, DTOC(BORN)
