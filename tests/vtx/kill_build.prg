* "fill": a table of 300,000 records. "build": INDEX ON its text field, again and again
* until killed. "open": opens the index (a refused one ends the program with its error)
* and prints "clean" when every record it samples is found by its key.
PARAMETERS cWhat
LOCAL aN := {"NAME"}, aT := {"C"}, aL := {20}, aD := {0}
LOCAL i, nBad := 0
IF cWhat == "fill"
   CREATE killed FIELDS aN, aT, aL, aD
   USE killed EXCLUSIVE
   FOR i := 1 TO 300000
      APPEND BLANK
      REPLACE NAME WITH STR(i * 7919 % 300007, 10)
   NEXT
   QUIT
ENDIF
USE killed EXCLUSIVE
IF cWhat == "build"
   DO WHILE .T.
      INDEX ON NAME TO killedn
   ENDDO
ENDIF
SET INDEX TO killedn
FOR i := 1 TO RECCOUNT() STEP 997
   GO i
   SEEK NAME
   IF !FOUND() .OR. RECNO() != i
      nBad := nBad + 1
   ENDIF
NEXT
?? IIF(nBad == 0, "clean", "wrong")
