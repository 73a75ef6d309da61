* COPY TO and COPY STRUCTURE TO without a FIELDS list copy the source's header bytes
* 12-31 (byte 29 is the code page mark other tools read) and the reserved bytes of its
* field descriptors; a FIELDS list makes a new header, zero there.
LOCAL aN := {"NAME", "AMOUNT"}, aT := {"C", "N"}, aL := {6, 5}, aD := {0, 1}
LOCAL h, i, aFiles := {"SRC", "WHOLE", "SOME", "BARE", "LISTED"}
CREATE src FIELDS aN, aT, aL, aD
USE src EXCLUSIVE
FOR i := 1 TO 3
   APPEND BLANK
   REPLACE NAME WITH "n" + LTRIM(STR(i)), AMOUNT WITH i
NEXT
USE
* Bytes 12-31 of the header: 12, 13, ... 31; byte 29 the code page mark 0x03.
h := FOPEN("src.dbf", 2)
FSEEK(h, 12, 0)
FOR i := 12 TO 31
   FWRITE(h, CHR(IIF(i == 29, 3, i)))
NEXT
* Reserved bytes 18-31 of the second descriptor: 0xE0, 0xE1, ...
FSEEK(h, 64 + 18, 0)
FOR i := 18 TO 31
   FWRITE(h, CHR(224 + i - 18))
NEXT
FCLOSE(h)
USE src
COPY TO whole
COPY TO some FOR AMOUNT > 1
COPY STRUCTURE TO bare
COPY TO listed FIELDS NAME, AMOUNT
USE
FOR i := 1 TO 5
   SHOWBYTES(aFiles[i])
NEXT
USE whole
? "whole:", LTRIM(STR(RECCOUNT())), NAME, AMOUNT
USE some
? "some:", LTRIM(STR(RECCOUNT())), NAME, AMOUNT
USE

* A file's record count, its header bytes 12-31 and descriptor 2's bytes 18-31.
PROCEDURE SHOWBYTES(cName)
LOCAL h := FOPEN(cName + ".DBF"), c := SPACE(96)
FREAD(h, @c, 96)
FCLOSE(h)
? cName, "count", LTRIM(STR(ASC(SUBSTR(c, 5, 1))))
? " header:" + BYTES(c, 13, 32)
? " descriptor:" + BYTES(c, 64 + 19, 96)
RETURN

FUNCTION BYTES(c, nFrom, nTo)
LOCAL cOut := "", i
FOR i := nFrom TO nTo
   cOut := cOut + " " + LTRIM(STR(ASC(SUBSTR(c, i, 1))))
NEXT
RETURN cOut
