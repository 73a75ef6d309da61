* Appends numbered records until a write fails (a full disk or a file-size limit).
* "S" opens the table shared (each append written through), anything else exclusively.
* "check": the table opens and every record it counts holds its own number.
PARAMETERS cMode
LOCAL i := 0, nBad := 0
LOCAL aN := {"ID", "NAME"}, aT := {"N", "C"}, aL := {8, 25}, aD := {0, 0}
IF cMode == "check"
   USE numbers
   DO WHILE !EOF()
      IF ID != RECNO()
         nBad := nBad + 1
      ENDIF
      SKIP
   ENDDO
   ?? "bad", LTRIM(STR(nBad)), "records", LTRIM(STR(RECCOUNT()))
   QUIT
ENDIF
CREATE numbers FIELDS aN, aT, aL, aD
IF cMode == "S"
   USE numbers SHARED
ELSE
   USE numbers EXCLUSIVE
ENDIF
DO WHILE .T.
   i := i + 1
   APPEND BLANK
   REPLACE ID WITH i, NAME WITH "record " + LTRIM(STR(i))
   COMMIT
ENDDO
