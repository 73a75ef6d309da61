* BROWSE's user function steering it by its return codes; each call but the idle ones is
* logged as mode/column/record:key. Letters answer: f 2 (freeze a column), u 3 (unfreeze),
* e 4 (cells are edited by typing), c 6 (column mode), n 8 (an empty row at the cursor), q 0 (leave); every
* other key 1 (the key's own action runs).
* 1. f freezes the first column: Ctrl+Right then pans nothing; u on a frozen column
*    unfreezes.
* 2. n shows the empty row: Esc on it only reaches the user function; Down leaves it.
* 3. e, then a name typed over a cell that duplicates a key of a UNIQUE index: the user
*    function hears of it in mode 6 and the record keeps its name.
* 4. c 6 (column mode): Enter writes the cell and moves down the column; at the last
*    record Down calls mode 2; Esc ends the mode (it reaches the user function in mode 4
*    and the browse goes on).
* 5. IDLEB answers the previous flag.
PRIVATE cLog := "", cOut, l1, l2, l3, nQ, aF := {"NAME", "QTY", "NOTE"}
LOCAL aN := {"NAME", "QTY", "NOTE"}, aT := {"C", "N", "C"}, aL := {6, 4, 30}, aD := {0, 0, 0}
CREATE codes FIELDS aN, aT, aL, aD
USE codes
APPEND BLANK
REPLACE NAME WITH "ann", QTY WITH 1, NOTE WITH "first"
APPEND BLANK
REPLACE NAME WITH "bolt", QTY WITH 2, NOTE WITH "second"
INDEX ON NAME TO codname UNIQUE
GO TOP
BROWSE FIELDS aF WINDOW 0, 0, 5, 24 FUNCTION UF
cOut := "1: " + cLog + CHR(13) + CHR(10)
cLog := ""
GO TOP
BROWSE FIELDS aF WINDOW 0, 0, 5, 24 FUNCTION UF
cOut := cOut + "2: " + cLog + CHR(13) + CHR(10)
cLog := ""
GO TOP
BROWSE FIELDS aF WINDOW 0, 0, 5, 24 FUNCTION UF
CLEAR
?? cOut
? "3: " + cLog
GO 1
? "   record 1 is " + TRIM(NAME)
cLog := ""
SET INDEX TO
GO TOP
BROWSE FIELDS aF WINDOW 0, 0, 5, 24 FUNCTION UF
CLEAR
? "4: " + cLog
GO 1
nQ := QTY
GO 2
? "   quantities", LTRIM(STR(nQ)), LTRIM(STR(QTY))
l1 := IDLEB(.T.)
l2 := IDLEB()
l3 := IDLEB(.F.)
? "5:", l1, l2, l3, IDLEB()
RETURN

FUNCTION UF(nMode, nCol)
LOCAL k := LASTKEY()
IF nMode == 7
   RETURN 1
ENDIF
cLog := cLog + LTRIM(STR(nMode)) + "/" + LTRIM(STR(nCol)) + "/" + LTRIM(STR(RECNO())) + ":" + ;
        IF(k >= 32 .AND. k < 127, CHR(k), LTRIM(STR(k))) + " "
IF nMode == 4
   DO CASE
   CASE k == ASC("f")
      RETURN 2
   CASE k == ASC("u")
      RETURN 3
   CASE k == ASC("e")
      RETURN 4
   CASE k == ASC("n")
      RETURN 8
   CASE k == ASC("c")
      RETURN 6
   CASE k == ASC("q")
      RETURN 0
   ENDCASE
ENDIF
RETURN 1
