* Tables: 200,000 records of four fields appended with APPEND BLANK and REPLACE, one field
* summed over a SKIP scan, INDEX ON the text field, 20,000 SEEKs, a scan in index order.
* Prints what it found; the Python program does the same work on a SQLite file database.
LOCAL aN := {"NAME", "AMOUNT", "BORN", "OK"}
LOCAL aT := {"C", "N", "D", "L"}
LOCAL aL := {20, 12, 8, 1}
LOCAL aD := {0, 2, 0, 0}
LOCAL nRecords := 200000, i, nSum := 0, nFound := 0, nSeen := 0, cLast := "", lOrdered := .T.
LOCAL dBase := CTOD("01-01-2000")
CREATE anchtab FIELDS aN, aT, aL, aD
USE anchtab EXCLUSIVE
FOR i := 1 TO nRecords
   APPEND BLANK
   REPLACE NAME WITH "name" + STR(i * 7919 % 200003, 8), AMOUNT WITH i / 4, BORN WITH dBase + i % 3650, OK WITH (i % 2 == 0)
NEXT
GO TOP
DO WHILE !EOF()
   nSum := nSum + AMOUNT
   SKIP
ENDDO
INDEX ON NAME TO anchtan
FOR i := 1 TO 20000
   SEEK "name" + STR(i * 37 * 7919 % 200003, 8)
   IF FOUND()
      nFound := nFound + 1
   ENDIF
NEXT
GO TOP
DO WHILE !EOF()
   nSeen := nSeen + 1
   IF NAME < cLast
      lOrdered := .F.
   ENDIF
   cLast := NAME
   SKIP
ENDDO
? LTRIM(STR(nSum, 16, 2)), nFound, nSeen, IIF(lOrdered, "ordered", "unordered")
CLOSE ALL
