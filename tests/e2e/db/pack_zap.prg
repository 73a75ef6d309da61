* PACK keeps the live records in order with their memo texts and nothing else; the keep
* operand decides about the backups; ZAP leaves the header, 0x0D and 0x1A and an empty memo.
LOCAL aN := {"NAME", "AMOUNT", "NOTES"}
LOCAL aT := {"C", "N", "M"}
LOCAL aL := {8, 7, 10}
LOCAL aD := {0, 2, 0}
LOCAL i
CREATE t1 FIELDS aN, aT, aL, aD
USE t1 EXCLUSIVE
FOR i := 1 TO 6
   APPEND BLANK
   REPLACE NAME WITH "N" + LTRIM(STR(i)), AMOUNT WITH i, NOTES WITH REPLICATE(CHR(64 + i), i * 200)
NEXT
GO 4
REPLACE NOTES WITH ""
GO 2
DELETE
GO 5
DELETE
GO 3
* a longer text moves to the end of the memo file; its old blocks are abandoned
REPLACE NOTES WITH REPLICATE("z", 1500)
USE
? "before:", FSIZE("T1.DBF"), FSIZE("T1.DBT")
USE t1 EXCLUSIVE
PACK
? "after:", RECCOUNT(), RECNO()
DO WHILE !EOF()
   ? RECNO(), NAME, LEN(NOTES), LEFT(NOTES, 3), DELETED()
   SKIP
ENDDO
USE
* 1 head block + 1 + 3 + 0 + 3 blocks of texts, and the end byte
? "sizes:", FSIZE("T1.DBF"), FSIZE("T1.DBT"), FILE("_T1.DBF"), FILE("_T1.DBT")
USE t1 EXCLUSIVE
* nothing deleted: the same records in the same order
PACK
? "again:", RECCOUNT(), NAME
GO 1
DELETE
PACK , .T.
? "kept:", RECCOUNT(), NAME, FILE("_T1.DBF"), FILE("_T1.DBT")
ZAP
? "zap:", RECCOUNT(), EOF(), BOF(), HEADER() + 1
USE
? "zapped:", FSIZE("T1.DBF"), FSIZE("T1.DBT"), FSIZE("_T1.DBF")
USE t1 EXCLUSIVE
ZAP
APPEND BLANK
REPLACE NAME WITH "X", NOTES WITH "hello"
? "reused:", RECCOUNT(), NAME, NOTES
USE
USE t1
? "reopened:", RECCOUNT(), NAME, NOTES
USE

FUNCTION FSIZE(cName)
LOCAL h := FOPEN(cName), n
n := FSEEK(h, 0, 2)
FCLOSE(h)
RETURN n
