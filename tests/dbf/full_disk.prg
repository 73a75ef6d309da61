* Appends numbered records with a memo text and an indexed name until a write fails (a
* full disk or a file-size limit). "S" opens the table shared (each append written
* through), anything else exclusively.
* "check": the table opens, every record it counts holds its own number and its memo
* text, and the index walks every record once, in order (or is refused: error 84).
* "rebuild": REINDEX, then the same.
PARAMETERS cMode
LOCAL i := 0, nBad := 0, nSeen := 0, cLast := ""
LOCAL aN := {"ID", "NAME", "NOTE"}, aT := {"N", "C", "M"}, aL := {8, 25, 10}, aD := {0, 0, 0}
IF cMode == "check" .OR. cMode == "rebuild"
   USE numbers INDEX numbersn
   IF cMode == "rebuild"
      REINDEX
   ENDIF
   SET ORDER TO 0
   DO WHILE !EOF()
      IF DELETED() .AND. RECNO() == RECCOUNT() .AND. ID == 0 .AND. EMPTY(NOTE)
         * a shared table's blank record of the failed append
      ELSEIF ID != RECNO() .OR. NAME != "record " + STRZERO(RECNO(), 6) .OR. NOTE != REPLICATE(STR(RECNO(), 8), 30)
         nBad := nBad + 1
      ENDIF
      SKIP
   ENDDO
   SET ORDER TO 1
   GO TOP
   DO WHILE !EOF()
      nSeen := nSeen + 1
      IF NAME < cLast
         nBad := nBad + 1
      ENDIF
      cLast := NAME
      SKIP
   ENDDO
   IF nSeen != RECCOUNT()
      nBad := nBad + 1
   ENDIF
   ?? "bad", LTRIM(STR(nBad)), "records", LTRIM(STR(RECCOUNT()))
   QUIT
ENDIF
CREATE numbers FIELDS aN, aT, aL, aD
IF cMode == "S"
   USE numbers SHARED
ELSE
   USE numbers EXCLUSIVE
ENDIF
INDEX ON NAME TO numbersn
DO WHILE .T.
   i := i + 1
   APPEND BLANK
   REPLACE ID WITH i, NAME WITH "record " + STRZERO(i, 6), NOTE WITH REPLICATE(STR(i, 8), 30)
   COMMIT
ENDDO
