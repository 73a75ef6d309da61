* The command forms the templates write that the load check once refused (error 49 at
* their line): each now runs and does what its command says.
LOCAL aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {6, 4}, aD := {0, 0}, i, c
SET SCOREBOARD OFF
c := "memo"
EDIT MEMO c
CLEAR
? "edited: [" + c + "]"
CREATE src FIELDS aN, aT, aL, aD
USE src
FOR i := 1 TO 5
   APPEND BLANK
   REPLACE NAME WITH "n" + LTRIM(STR(i)), QTY WITH i
NEXT
GO 2
COPY TO two FIELDS NAME NEXT 2
COPY TO three RECORD 3
USE two
? "two:", RECCOUNT(), FCOUNT(), TRIM(NAME)
SKIP
? TRIM(NAME)
USE three
? "three:", RECCOUNT(), TRIM(NAME), QTY
APPEND FROM src NEXT 2
? "appended:", RECCOUNT()
GO BOTTOM
? TRIM(NAME), QTY
USE
? "a"
??
?? 1, 2, 3, 4, 5
?? 1, 2, 3, 4, 5, 6, 7, 8, 9, 10
? "b"
PRINT "c", "d" NOLINEFEED
PRINT "e"
SET PRINTER TO lp
LPRINT
LPRINT 1, 2, 3
LPRINT 1, 2, 3, 4, 5, 6, 7, 8, 9, 10
SET PRINTER TO
c := MEMOREAD("lp.prn")
? "printed:", STRTRAN(STRTRAN(c, CHR(13), "<r>"), CHR(10), "<n>")
SET DATE ANSI
SET EPOCH TO 1950
? "epoch 1950:", YEAR(CTOD("20.01.01"))
SET EPOCH TO
? "epoch:", YEAR(CTOD("20.01.01"))
SET HOURS TO 12
? "hours 12:", TIME()
SET HOURS TO
? "hours:", TIME()
SET MARGIN TO 5
SET PRINTER TO lm
LPRINT "m" COLUMN 0
SET MARGIN TO
LPRINT "m" COLUMN 0
SET PRINTER TO
? "margin:", STRTRAN(STRTRAN(MEMOREAD("lm.prn"), CHR(13), "<r>"), CHR(10), "<n>")
SET MESSAGE TO 5 CENTER
SET MESSAGE TO
? "message set"
