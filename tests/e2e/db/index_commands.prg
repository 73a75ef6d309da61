* The index commands end to end: INDEX ON, SEEK with and without SOFTSEEK, FIND, SEEK(),
* a FOR index, SET INDEX, SET ORDER by tag and number, REINDEX, USE ... INDEX, and the
* error of an order that is not open.
LOCAL aN := {"NAME", "AMOUNT"}
LOCAL aT := {"C", "N"}
LOCAL aL := {10, 6}
LOCAL aD := {0, 0}
LOCAL i
CREATE people FIELDS aN, aT, aL, aD
USE people
FOR i := 1 TO 10
   APPEND BLANK
   REPLACE NAME WITH CHR(75 - i) + "x" + LTRIM(STR(i)), AMOUNT WITH i
NEXT
INDEX ON NAME TO pname
? INDEXKEY(), INDEXORD(), INDEXKEY(1)
GO TOP
DO WHILE !EOF()
   ? RECNO(), NAME
   SKIP
ENDDO
SEEK "Dx"
? FOUND(), RECNO(), NAME
SEEK "Zz"
? FOUND(), RECNO(), EOF()
SET SOFTSEEK ON
SEEK "E"
? FOUND(), RECNO(), NAME
SET SOFTSEEK OFF
FIND Gx
? "find:", FOUND(), RECNO(), NAME
? "seek():", SEEK("Bx9")
? RECNO()
? SEEK("Q")
? EOF()
INDEX ON AMOUNT TO pamount FOR AMOUNT > 5
? "for:", INDEXKEY(), INDEXFOR(), INDEXORD()
GO TOP
DO WHILE !EOF()
   ?? RECNO()
   SKIP
ENDDO
?
SET INDEX TO pname, pamount
? "set index:", INDEXORD(), INDEXKEY(2), INDEXFOR(2)
SET ORDER TO "PAMOUNT"
? "order:", INDEXORD()
* GOTO re-synchronises the active order: record 2 is outside the FOR index, so it is
* reached under the name order.
SET ORDER TO 1
GO 2
REPLACE NAME WITH "Aa"
GO TOP
? "top:", RECNO(), NAME
REINDEX
GO BOTTOM
? "bottom:", RECNO(), NAME
USE people INDEX pname
? "use index:", INDEXORD(), INDEXKEY()
SET ORDER TO 0
GO TOP
? "natural:", RECNO(), INDEXORD()
SET ORDER TO 16
? "not reached"
