* LIST and DISPLAY with their scopes and clauses, LOCATE and CONTINUE.
LOCAL aN := {"NAME", "AMOUNT", "OK"}
LOCAL aT := {"C", "N", "L"}
LOCAL aL := {8, 7, 1}
LOCAL aD := {0, 2, 0}
LOCAL i
CREATE t3 FIELDS aN, aT, aL, aD
USE t3
FOR i := 1 TO 5
   APPEND BLANK
   REPLACE NAME WITH "N" + LTRIM(STR(i)), AMOUNT WITH i * 1.5, OK WITH (i % 2 == 0)
NEXT
GO 3
DELETE
GO 2
? "-- display: the current record only"
DISPLAY
DISPLAY NAME, AMOUNT * 2
? "-- display for: every record that matches"
DISPLAY NAME FOR OK
? "-- list: every record, every field"
LIST
? "-- list off"
LIST OFF NAME, "|"
? "-- while without scope starts at the current record"
GO 2
LIST NAME WHILE AMOUNT < 6
? "-- next 2 from record 4"
GO 4
LIST NEXT 2 NAME
? "-- record 5"
LIST RECORD 5 NAME
? "-- to file"
LIST NAME, OK TO FILE listed
? STRTRAN(MEMOREAD("LISTED.TXT"), CHR(13) + CHR(10), "|")
? "-- deleted hidden"
SET DELETED ON
LIST NAME
SET DELETED OFF
? "-- locate"
LOCATE FOR AMOUNT > 3
? FOUND(), RECNO()
CONTINUE
? FOUND(), RECNO()
CONTINUE
? FOUND(), RECNO(), EOF()
CONTINUE
? FOUND(), RECNO(), EOF()
? "-- locate next: the current record and n more"
GO 1
LOCATE NEXT 2 FOR NAME = "N4"
? FOUND(), RECNO()
GO 1
LOCATE NEXT 3 FOR NAME = "N4"
? FOUND(), RECNO()
? "-- locate while"
GO 1
LOCATE FOR OK WHILE AMOUNT < 2
? FOUND(), RECNO()
? "-- a new locate replaces the old"
LOCATE FOR NAME = "N1"
? FOUND(), RECNO()
CONTINUE
? FOUND(), EOF()
? "-- display at end of file shows the blank record"
DISPLAY
USE
