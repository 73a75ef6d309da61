* Text imports read their fields in order: an empty field (a blank date between commas,
* ",," or "") is an empty value in its own place, and the fields after it keep theirs. A
* 0x1A byte inside a line ends an SDF or DELIMITED import there.
LOCAL aN := {"A", "B", "C", "D", "E"}
LOCAL aT := {"C", "N", "D", "C", "L"}
LOCAL aL := {4, 3, 8, 4, 1}
LOCAL aD := {0, 0, 0, 0, 0}
LOCAL CRLF := CHR(13) + CHR(10)
SET DATE ANSI
CREATE imp FIELDS aN, aT, aL, aD
USE imp
APPEND BLANK
REPLACE A WITH "a", B WITH 1, D WITH "z", E WITH .T.
APPEND BLANK
REPLACE A WITH "b,c", C WITH CTOD("24.01.02"), E WITH .T.
COPY TO emp DELIMITED
? SHOW("EMP.TXT")
ZAP
APPEND FROM emp DELIMITED
LIST
ZAP
? "-- empty fields in every place"
MEMOWRIT("gaps.txt", ',,,"w",T' + CRLF + '"q",,20240105,,T' + CRLF + '"",7,,"",T' + CRLF + '"r",5')
APPEND FROM gaps DELIMITED
LIST
ZAP
? "-- WITH BLANK"
APPEND BLANK
REPLACE A WITH "ab", B WITH 12, C WITH CTOD("24.03.04"), D WITH "cd", E WITH .T.
COPY TO bl DELIMITED WITH BLANK
? SHOW("BL.TXT")
ZAP
APPEND FROM bl DELIMITED WITH BLANK
LIST
ZAP
? "-- 0x1A inside a line"
MEMOWRIT("cut.txt", "abc  12" + CRLF + "fg" + CHR(26) + "after" + CRLF + "more  1" + CRLF)
APPEND FROM cut SDF FIELDS A, B
LIST A, B
ZAP
MEMOWRIT("cutd.txt", '"a",1' + CRLF + '"b' + CHR(26) + 'x",2' + CRLF + '"c",3' + CRLF)
APPEND FROM cutd DELIMITED FIELDS A, B
LIST A, B
USE

FUNCTION SHOW(cName)
RETURN STRTRAN(STRTRAN(MEMOREAD(cName), CHR(13) + CHR(10), "|"), CHR(26), "<EOF>")
