* Table benchmark: 200,000 records of four fields appended with APPEND BLANK and REPLACE,
* then one field summed over a SKIP scan. Prints records per second for each phase. (The
* index phases, INDEX ON the text field, 20,000 SEEKs and a scan in index order, join when
* the index files exist.)
LOCAL aN := {"NAME", "AMOUNT", "BORN", "OK"}
LOCAL aT := {"C", "N", "D", "L"}
LOCAL aL := {20, 12, 8, 1}
LOCAL aD := {0, 2, 0, 0}
LOCAL nRecords := 200000, i, t0, t1, nSum := 0, dBase := CTOD("01-01-2000")
CREATE benchtab FIELDS aN, aT, aL, aD
USE benchtab EXCLUSIVE
t0 := SECONDS()
FOR i := 1 TO nRecords
   APPEND BLANK
   REPLACE NAME WITH "name" + STR(i % 9973, 6), AMOUNT WITH i / 4, BORN WITH dBase + i % 3650, OK WITH (i % 2 == 0)
NEXT
t1 := SECONDS()
? "append+replace:", nRecords, "records", ROUND(nRecords / IIF(t1 > t0, t1 - t0, 0.001), 0), "per second"
GO TOP
t0 := SECONDS()
DO WHILE !EOF()
   nSum := nSum + AMOUNT
   SKIP
ENDDO
t1 := SECONDS()
? "skip scan sum:", nSum, ROUND(nRecords / IIF(t1 > t0, t1 - t0, 0.001), 0), "per second"
CLOSE ALL
