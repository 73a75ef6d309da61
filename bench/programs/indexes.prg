* Indexes: 100,000 records, INDEX ON the text field, 20,000 SEEKs of keys that exist, a
* scan in index order. Prints what it found, not times (the comparison times the run).
LOCAL aN := {"NAME", "AMOUNT"}, aT := {"C", "N"}, aL := {20, 10}, aD := {0, 0}
LOCAL nRecords := 100000, i, nFound := 0, nSeen := 0, cLast := "", lOrdered := .T.
CREATE benchidx FIELDS aN, aT, aL, aD
USE benchidx EXCLUSIVE
FOR i := 1 TO nRecords
   APPEND BLANK
   REPLACE NAME WITH "name" + STR(i * 7919 % 100003, 8), AMOUNT WITH i
NEXT
INDEX ON NAME TO benchidn
FOR i := 1 TO 20000
   SEEK "name" + STR((i * 37) * 7919 % 100003, 8)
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
? nFound, nSeen, lOrdered
CLOSE ALL
