* Programs that append to one shared table with its index at the same time.
* "create": the empty table and its index. "write ID TIMES [WAIT]": waits for go.flg,
* appends TIMES records of its own (APPEND BLANK, REPLACE, UNLOCK) and closes the table;
* with WAIT it first waits, without asking the table anything, until the file counts
* three more records than it has seen, so that it closes after another program appended.
PARAMETERS cWhat, cId, cTimes, cWait
LOCAL aN := {"CODE", "OWNER", "SEQ"}, aT := {"C", "N", "N"}, aL := {6, 2, 5}, aD := {0, 0, 0}
LOCAL i, nEnd, nSeen
IF cWhat == "create"
   CREATE tb FIELDS aN, aT, aL, aD
   USE tb EXCLUSIVE
   INDEX ON CODE TO nn
   QUIT
ENDIF
MEMOWRIT("ready" + cId + ".flg", "x")
nEnd := SECONDS() + 30
DO WHILE !FILE("go.flg") .AND. SECONDS() < nEnd
ENDDO
USE tb SHARED INDEX nn
FOR i := 1 TO VAL(cTimes)
   APPEND BLANK
   DO WHILE NETERR()
      APPEND BLANK
   ENDDO
   REPLACE CODE WITH CHR(64 + VAL(cId)) + STRZERO(i, 5), OWNER WITH VAL(cId), SEQ WITH i
   UNLOCK
NEXT
IF cWait == "wait"
   nSeen := RECNO()
   nEnd := SECONDS() + 30
   DO WHILE FileCount() < nSeen + 3 .AND. SECONDS() < nEnd
   ENDDO
ENDIF
USE

* The record count in the table file's header, read past the work area.
FUNCTION FileCount
LOCAL h := FOPEN("tb.dbf", 3), c := SPACE(4)
FSEEK(h, 4, 0)
FREAD(h, @c, 4)
FCLOSE(h)
RETURN ASC(SUBSTR(c, 1, 1)) + 256 * ASC(SUBSTR(c, 2, 1)) + 65536 * ASC(SUBSTR(c, 3, 1))
