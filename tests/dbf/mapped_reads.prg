* Reads of records and index pages while other programs change the files: the table MR
* (NAME C 10, N N 6) with the index MRN on NAME. The first parameter chooses the part.
PARAMETERS cMode, cArg1, cArg2
LOCAL i, nEnd, nRecords, cOut
LOCAL aN := {"NAME", "N"}, aT := {"C", "N"}, aL := {10, 6}, aD := {0, 0}
DO CASE
CASE cMode == "create"
   * cArg1 records, their names in an order unlike the record order.
   nRecords := VAL(cArg1)
   CREATE mr FIELDS aN, aT, aL, aD
   USE mr EXCLUSIVE
   FOR i := 1 TO nRecords
      APPEND BLANK
      REPLACE NAME WITH "K" + STRZERO(i * 37 % 1000, 5), N WITH i
   NEXT
   INDEX ON NAME TO mrn
   USE
CASE cMode == "reader"
   * Reads through the index and by GOTO, waits for the writer, and reads again under a
   * file lock: what the writer wrote is what it sees.
   USE mr SHARED INDEX mrn
   GO TOP
   ? "first:", NAME, N
   GOTO 7
   ? "record 7:", NAME, N
   MEMOWRIT("ready.flg", "x")
   nEnd := SECONDS() + 30
   DO WHILE !FILE("written.flg") .AND. SECONDS() < nEnd
   ENDDO
   ? "locked:", FLOCK()
   GOTO 7
   ? "record 7:", NAME, N
   SEEK "A0007"
   ? "seek A0007:", FOUND(), RECNO(), N
   SEEK "A0021"
   ? "seek A0021:", FOUND(), RECNO(), N
   GO TOP
   cOut := ""
   FOR i := 1 TO 3
      cOut := cOut + " " + TRIM(NAME) + "/" + LTRIM(STR(N))
      SKIP
   NEXT
   ? "in order:" + cOut
   GO BOTTOM
   ? "last:", NAME, N
   UNLOCK
CASE cMode == "writer"
   * Changes record 7 (its key too) and appends record 21 under locks.
   nEnd := SECONDS() + 30
   DO WHILE !FILE("ready.flg") .AND. SECONDS() < nEnd
   ENDDO
   USE mr SHARED INDEX mrn
   GOTO 7
   ? "rlock:", RLOCK()
   REPLACE NAME WITH "A0007", N WITH 700
   UNLOCK
   APPEND BLANK
   REPLACE NAME WITH "A0021", N WITH 2100
   UNLOCK
   USE
   MEMOWRIT("written.flg", "x")
CASE cMode == "cut"
   * Opened shared (cArg1 "S") or exclusive, it reads through the index and by GOTO, has
   * the table cut to cArg2 bytes by another program, and reads again: record 19 by GOTO,
   * then the index order to its end.
   IF cArg1 == "S"
      USE mr SHARED INDEX mrn
   ELSE
      USE mr EXCLUSIVE INDEX mrn
   ENDIF
   GO TOP
   GOTO 7
   ? "before:", NAME, N
   RUN ("truncate -s " + cArg2 + " MR.DBF")
   GOTO 19
   ? "after:", NAME, N
   GO TOP
   i := 0
   DO WHILE !EOF()
      i := i + 1
      SKIP
   ENDDO
   ? "walked:", i
ENDCASE
