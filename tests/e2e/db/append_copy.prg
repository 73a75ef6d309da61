* COPY TO and APPEND FROM between tables and SDF or DELIMITED text files.
LOCAL aN := {"NAME", "AMOUNT", "OK", "BORN"}
LOCAL aT := {"C", "N", "L", "D"}
LOCAL aL := {8, 8, 1, 8}
LOCAL aD := {0, 2, 0, 0}
LOCAL i, cText, CRLF := CHR(13) + CHR(10)
SET DATE ANSI
CREATE src FIELDS aN, aT, aL, aD
USE src
FOR i := 1 TO 3
   APPEND BLANK
   REPLACE NAME WITH "ab " + LTRIM(STR(i)), AMOUNT WITH 12.5 * i, OK WITH (i % 2 == 0), BORN WITH CTOD("99.0" + LTRIM(STR(i)) + ".1" + LTRIM(STR(i)))
NEXT
GO 2
DELETE
COPY TO dst FOR AMOUNT > 20
COPY TO part FIELDS NAME, AMOUNT
COPY TO sd SDF
COPY TO de DELIMITED
COPY TO db DELIMITED WITH BLANK
COPY STRUCTURE TO empty
COPY STRUCTURE TO names FIELDS NAME
? "sdf:", SHOW("SD.TXT")
? "delimited:", SHOW("DE.TXT")
? "blank:", SHOW("DB.TXT")
USE dst
? "dst:", RECCOUNT(), FCOUNT()
LIST
USE part
? "part:", FCOUNT(), FIELD(1), FIELD(2)
LIST
USE names
? "names:", RECCOUNT(), FCOUNT(), FIELD(1)
USE empty
? "empty:", RECCOUNT(), FCOUNT()
APPEND FROM src FOR OK
LIST
ZAP
APPEND FROM de DELIMITED
LIST
ZAP
APPEND FROM sd SDF
LIST
ZAP
APPEND FROM part
LIST
ZAP
* quoted commas, unquoted first fields, short lines, bad dates, s/y logicals, no final CR LF
cText := '"x,y",1.5,s,19991301' + CRLF
cText += 'plain, text,2,y,20000229' + CRLF + CRLF
cText += '"short",,y' + CRLF + '"last",7,T,20240101'
MEMOWRIT("imp.txt", cText)
APPEND FROM imp DELIMITED
LIST
ZAP
cText := "abc     " + CRLF + "longer than the record by far, and more" + CRLF
cText += "q           3.50T20010203"
MEMOWRIT("imp2.txt", cText)
APPEND FROM imp2 SDF
LIST
USE

FUNCTION SHOW(cName)
RETURN STRTRAN(STRTRAN(MEMOREAD(cName), CHR(13) + CHR(10), "|"), CHR(26), "<EOF>")
