* After the kill: the table opens, and every record it counts holds its own number, except
* that the last one may still be blank (the record in flight).
LOCAL nBad := 0
LOCAL aN := {"ID", "NAME"}, aT := {"N", "C"}, aL := {8, 20}, aD := {0, 0}
PARAMETERS cWhat
IF cWhat == "create"
   CREATE numbers FIELDS aN, aT, aL, aD
   QUIT
ENDIF
USE numbers
DO WHILE !EOF()
   IF ID != RECNO() .AND. !(RECNO() == RECCOUNT() .AND. ID == 0)
      nBad := nBad + 1
   ENDIF
   SKIP
ENDDO
IF nBad == 0 .AND. RECCOUNT() > 0
   ?? "ok"
ELSE
   ?? "bad", nBad, RECCOUNT()
ENDIF
