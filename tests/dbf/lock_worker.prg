* One of several programs that share the table TALLY: record 1 holds a counter, and the
* programs append records of their own. The first parameter chooses the part it plays.
PARAMETERS cMode, cArg1, cArg2
LOCAL i, nId, nTimes, nEnd, aSeen
LOCAL aN := {"N", "OWNER", "SEQ"}, aT := {"N", "N", "N"}, aL := {8, 3, 5}, aD := {0, 0, 0}
DO CASE
CASE cMode == "create"
   CREATE tally FIELDS aN, aT, aL, aD
   USE tally EXCLUSIVE
   APPEND BLANK
   REPLACE N WITH 0
   APPEND BLANK
   REPLACE N WITH 0
   USE
CASE cMode == "hold"
   * Holds the lock of record 1 until the other program says it is done.
   USE tally SHARED
   GO 1
   ? "hold rlock:", RLOCK()
   MEMOWRIT("held.flg", "x")
   nEnd := SECONDS() + 20
   DO WHILE !FILE("release.flg") .AND. SECONDS() < nEnd
   ENDDO
   UNLOCK
   MEMOWRIT("free.flg", "x")
   nEnd := SECONDS() + 20
   DO WHILE !FILE("over.flg") .AND. SECONDS() < nEnd
   ENDDO
   GO 1
   ? "hold sees:", LTRIM(STR(N))
CASE cMode == "contend"
   nEnd := SECONDS() + 20
   DO WHILE !FILE("held.flg") .AND. SECONDS() < nEnd
   ENDDO
   USE tally SHARED
   GO 1
   ? "record 1 refused:", RLOCK(0)
   ?? "", NETERR()
   ? "file refused:", FLOCK(0)
   ?? "", NETERR()
   GO 2
   ? "record 2 granted:", RLOCK(0)
   ?? "", NETERR()
   UNLOCK
   MEMOWRIT("release.flg", "x")
   nEnd := SECONDS() + 20
   DO WHILE !FILE("free.flg") .AND. SECONDS() < nEnd
   ENDDO
   GO 1
   ? "record 1 after release:", RLOCK(5)
   REPLACE N WITH 77
   ? "file granted:", FLOCK(0)
   UNLOCK
   MEMOWRIT("over.flg", "x")
CASE cMode == "count"
   * Adds 1 to the counter cArg2 times under its record lock, and appends as many records.
   nId := VAL(cArg1)
   nTimes := VAL(cArg2)
   USE tally SHARED
   FOR i := 1 TO nTimes
      GO 1
      DO WHILE !RLOCK(5)
      ENDDO
      REPLACE N WITH N + 1
      UNLOCK
      APPEND BLANK
      DO WHILE NETERR()
         APPEND BLANK
      ENDDO
      REPLACE OWNER WITH nId, SEQ WITH i
      UNLOCK
   NEXT
CASE cMode == "check"
   * The counter, the record count, and whether every program's records are all there.
   nId := VAL(cArg1)
   nTimes := VAL(cArg2)
   USE tally
   GO 1
   ? "counter:", LTRIM(STR(N)), "records:", LTRIM(STR(RECCOUNT()))
   FOR i := 1 TO nId
      aSeen := 0
      GO 3
      DO WHILE !EOF()
         IF OWNER == i .AND. SEQ == aSeen + 1
            aSeen := SEQ
         ENDIF
         SKIP
      ENDDO
      IF aSeen != nTimes
         ? "program", LTRIM(STR(i)), "has", LTRIM(STR(aSeen)), "records in order"
      ENDIF
   NEXT
ENDCASE
