* Shared index writers. "create": the table and its index on the text field. "write N":
* writer N appends 150 records and rewrites the key of each one it appended, through the
* shared table and index. "read N": walks and seeks meanwhile. "check": every record is found by SEEK of its own key, and the
* walk in index order meets every record once, in key order.
PARAMETERS cWhat, cWho
LOCAL aN := {"WHO", "NAME"}, aT := {"C", "C"}, aL := {2, 12}, aD := {0, 0}
LOCAL i, nBad := 0, nSeen := 0, cLast := ""
IF cWhat == "create"
   CREATE writers FIELDS aN, aT, aL, aD
   USE writers EXCLUSIVE
   INDEX ON NAME TO writersn
   QUIT
ENDIF
IF cWhat == "write"
   USE writers SHARED INDEX writersn
   FOR i := 1 TO 150
      APPEND BLANK
      REPLACE WHO WITH cWho, NAME WITH "t" + cWho + STRZERO(i, 4)
      REPLACE NAME WITH cWho + STRZERO(1000 - i, 4)
   NEXT
   QUIT
ENDIF
IF cWhat == "read"
   * A reader: walks and seeks through the shared index until the file "done" exists,
   * each walk in key order (a change made meanwhile moves a record, never the order).
   USE writers SHARED INDEX writersn
   DO WHILE !FILE("done")
      nSeen := 0
      cLast := ""
      GO TOP
      DO WHILE !EOF()
         nSeen := nSeen + 1
         cLast := NAME
         SKIP
      ENDDO
      SEEK cWho
      SEEK "t" + cWho
   ENDDO
   QUIT
ENDIF
USE writers EXCLUSIVE INDEX writersn
GO TOP
DO WHILE !EOF()
   nSeen := nSeen + 1
   IF NAME < cLast
      nBad := nBad + 1
   ENDIF
   cLast := NAME
   SKIP
ENDDO
FOR i := 1 TO RECCOUNT()
   GO i
   cLast := NAME
   SEEK cLast
   IF !FOUND() .OR. RECNO() != i
      nBad := nBad + 1
   ENDIF
NEXT
?? nBad, nSeen, RECCOUNT()
