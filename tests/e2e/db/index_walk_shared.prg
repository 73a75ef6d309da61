* The damaged index of index_walk_bounded, walked through a shared open: each step from
* record 2 finds no entry for its key in the table ("0") and goes on to the entry after it,
* record 1 again. The walk ends with error 43 instead of going round for ever.
LOCAL aN := {"NAME"}, aT := {"C"}, aL := {10}, aD := {0}, i, h
CREATE t FIELDS aN, aT, aL, aD
USE t
FOR i := 1 TO 3
   APPEND BLANK
   REPLACE NAME WITH CHR(96 + i)
NEXT
INDEX ON NAME TO tf
USE
h := FOPEN("tf.vtx", 2)
FSEEK(h, 22)
FWRITE(h, "NAME" + CHR(0) + ".F." + CHR(0), 9)
FCLOSE(h)
* The header (32 bytes, one 32-byte field, its end mark), record 1, then record 2's
* delete flag: its name.
h := FOPEN("t.dbf", 2)
FSEEK(h, 32 + 32 + 1 + 11 + 1)
FWRITE(h, "0", 1)
FCLOSE(h)
USE t SHARED INDEX tf
GO TOP
i := 0
DO WHILE !EOF() .AND. i < 100000
   i := i + 1
   SKIP
ENDDO
? "not reached", i
