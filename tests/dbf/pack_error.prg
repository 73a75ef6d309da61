* "memo": a table whose second record points past the end of its memo file, then PACK,
* which stops with an error while it writes its work files.
* "full": a table of about 70 KB with nothing deleted, then PACK on a disk with room for
* the table and its backup only.
PARAMETERS cWhat
LOCAL aN := {"NAME", "NOTES"}, aT := {"C", "M"}, aL := {8, 10}, aD := {0, 0}
LOCAL i, h
IF cWhat == "memo"
   CREATE pk FIELDS aN, aT, aL, aD
   USE pk EXCLUSIVE
   FOR i := 1 TO 3
      APPEND BLANK
      REPLACE NAME WITH "n" + LTRIM(STR(i)), NOTES WITH REPLICATE("m", 100 * i)
   NEXT
   GO 3
   DELETE
   USE
   h := FOPEN("pk.dbf", 2)
   FSEEK(h, 97 + 19 + 1 + 8, 0)
   FWRITE(h, "     99999")
   FCLOSE(h)
ELSE
   aN := {"NAME"}
   aT := {"C"}
   aL := {69}
   aD := {0}
   CREATE pk FIELDS aN, aT, aL, aD
   USE pk EXCLUSIVE
   FOR i := 1 TO 1000
      APPEND BLANK
      REPLACE NAME WITH "n" + LTRIM(STR(i))
   NEXT
   USE
ENDIF
MEMOWRIT("ready.flg", "x")
USE pk EXCLUSIVE
PACK
? "PACK went through"
