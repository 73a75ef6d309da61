* "fill": a table of 300,000 records. "build OP": INDEX ON its text field (OP "index"),
* REINDEX ("reindex") or PACK with the index open ("pack"), again and again until killed.
* "open": opens the index (a refused one ends the program with its error) and prints
* "clean" when the table holds every record and every record it samples is found by its
* key. "rebuild": REINDEX first (the index opens whatever a kill left in it), then the same.
PARAMETERS cWhat, cOp
LOCAL aN := {"NAME"}, aT := {"C"}, aL := {20}, aD := {0}
LOCAL i, nBad := 0
IF cWhat == "fill"
   CREATE killed FIELDS aN, aT, aL, aD
   USE killed EXCLUSIVE
   FOR i := 1 TO 300000
      APPEND BLANK
      REPLACE NAME WITH STR(i * 7919 % 300007, 10)
   NEXT
   INDEX ON NAME TO killedn
   QUIT
ENDIF
USE killed EXCLUSIVE
IF cWhat == "build"
   IF cOp != "index"
      SET INDEX TO killedn
   ENDIF
   DO WHILE .T.
      DO CASE
      CASE cOp == "index"
         INDEX ON NAME TO killedn
      CASE cOp == "reindex"
         REINDEX
      OTHERWISE
         PACK
      ENDCASE
   ENDDO
ENDIF
SET INDEX TO killedn
IF cWhat == "rebuild"
   REINDEX
ENDIF
IF RECCOUNT() != 300000
   nBad := 1
ENDIF
FOR i := 1 TO RECCOUNT() STEP 997
   GO i
   SEEK NAME
   IF !FOUND() .OR. RECNO() != i .OR. NAME != STR(i * 7919 % 300007, 10)
      nBad := nBad + 1
   ENDIF
NEXT
?? IIF(nBad == 0, "clean", "wrong")
