* GOTO beyond any record number, SKIP at the ends and by counts beyond any table (the
* least 64-bit number among them), and SELECT WINDOW.
LOCAL aN := {"ID"}, aT := {"N"}, aL := {3}, aD := {0}
LOCAL i, aC := {-1e308, -9.3e18, -2 ^ 63, 2 ^ 63, 1e308}
LOCAL aW := {"-1e308", "-9.3e18", "-2^63", "2^63", "1e308"}
CREATE three FIELDS aN, aT, aL, aD
USE three
FOR i := 1 TO 3
   APPEND BLANK
   REPLACE ID WITH i
NEXT
GO 4294967297
? "goto 2^32 + 1:", RECNO(), EOF()
GO 2
SKIP 0
? "skip 0:", RECNO()
GO TOP
SKIP -1
? "before top:", RECNO(), BOF(), EOF()
SKIP 100
? "past end:", RECNO(), EOF()
SKIP -100
? "back to top:", RECNO(), BOF()
FOR i := 1 TO LEN(aC)
   GO 2
   SKIP aC[i]
   ? "skip " + aW[i] + ":", RECNO(), BOF(), EOF()
NEXT
SELECT WINDOW 1
? "window selected:", SELECT(), ALIAS()
