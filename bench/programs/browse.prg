* BROWSE benchmark: 1,000,000 records, then PgDn (Ctrl+C) pressed 31,999 times through a
* window of 20 data rows; each page reads one window of records, and a repaint is skipped
* while the next PgDn already waits. Prints pages per second and where the browse ended.
LOCAL aN := {"NAME", "AMOUNT"}, aT := {"C", "N"}, aL := {20, 12}, aD := {0, 2}
LOCAL nRecords := 1000000, nPages := 31999, i, t0, t1
PRIVATE aF := {"NAME", "AMOUNT"}
CREATE benchbrw FIELDS aN, aT, aL, aD
USE benchbrw EXCLUSIVE
FOR i := 1 TO nRecords
   APPEND BLANK
   REPLACE NAME WITH "name" + STR(i, 8), AMOUNT WITH i / 4
NEXT
GO TOP
SET TYPEAHEAD TO 32000
KEYBOARD REPLICATE(CHR(3), nPages) + CHR(27)
t0 := SECONDS()
BROWSE FIELDS aF WINDOW 0, 0, 21, 40
t1 := SECONDS()
CLEAR
? "browse PgDn:", nPages, "pages", ROUND(nPages / IIF(t1 > t0, t1 - t0, 0.001), 0), "per second, at record", RECNO()
CLOSE ALL
ERASE benchbrw.dbf
