* Each index's first byte: 146 for character and date keys, 147 for numeric keys (in their
* numeric byte order), so that a program that knows only the older numeric form refuses
* them. A numeric index under the character signature is opened but refused at its first
* use until REINDEX gives it its own again.
LOCAL aN := {"NAME", "AMT", "DAY"}, aT := {"C", "N", "D"}, aL := {6, 8, 8}, aD := {0, 2, 0}, i
CREATE t FIELDS aN, aT, aL, aD
USE t
FOR i := 1 TO 30
   APPEND BLANK
   REPLACE NAME WITH "n" + LTRIM(STR(i)), AMT WITH 15 - i, DAY WITH CTOD("01/01/2000") + i
NEXT
INDEX ON NAME TO tname
INDEX ON DAY TO tday
INDEX ON AMT TO tamt
INDEX ON AMT * 2 FOR AMT > 0 TO tpos
CLOSE INDEX
? "name, day, amount, FOR:", first_byte("tname.vtx"), first_byte("tday.vtx"), first_byte("tamt.vtx"), first_byte("tpos.vtx")
set_first_byte("tamt.vtx", 146)
USE t INDEX tamt
? "opened under 146"
REINDEX
GO TOP
? "top:", AMT
CLOSE INDEX
? "rebuilt:", first_byte("tamt.vtx")
set_first_byte("tamt.vtx", 146)
USE t INDEX tamt
SKIP
? "not reached"
RETURN

FUNCTION first_byte(cFile)
LOCAL h := FOPEN(cFile), c := " "
FREAD(h, @c, 1)
FCLOSE(h)
RETURN ASC(c)

PROCEDURE set_first_byte(cFile, n)
LOCAL h := FOPEN(cFile, 2)
FWRITE(h, CHR(n), 1)
FCLOSE(h)
RETURN
