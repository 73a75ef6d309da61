* A program killed while it replaces key fields. "fill": a table of 5,000 records and its
* indexes on the text and the numeric field. "replace S|E": opens them shared or
* exclusively and replaces keys of records all over the table until it is killed (the file
* "started" tells that the replacements are under way).
* "open": walks the text order and the numeric order and prints "clean" when each holds
* every record once, in key order, "unordered" when every record once but a key out of
* order with the table, else "wrong" (a refused index ends the program with its error).
* "rebuild": REINDEX, then the same check.
PARAMETERS cWhat, cMode
LOCAL aN := {"NAME", "AMT"}, aT := {"C", "N"}, aL := {12, 10}, aD := {0, 2}
LOCAL i, n := 0
IF cWhat == "fill"
   CREATE killed FIELDS aN, aT, aL, aD
   USE killed EXCLUSIVE
   FOR i := 1 TO 5000
      APPEND BLANK
      REPLACE NAME WITH STR(i * 7919 % 5003, 12), AMT WITH (i * 104729 % 10007) - 5000
   NEXT
   INDEX ON NAME TO killedn
   INDEX ON AMT TO killeda
   QUIT
ENDIF
IF cWhat == "replace"
   IF cMode == "S"
      USE killed SHARED INDEX killedn, killeda
   ELSE
      USE killed EXCLUSIVE INDEX killedn, killeda
   ENDIF
   DO WHILE .T.
      n := n + 1
      GO n * 7 % 5000 + 1
      IF cMode == "S"
         DO WHILE !RLOCK()
         ENDDO
      ENDIF
      REPLACE NAME WITH STR(n * 31 % 99991, 12), AMT WITH n * 3 % 20011 - 10000
      IF cMode == "S"
         UNLOCK
      ENDIF
      IF n == 50
         FCLOSE(FCREATE("started"))
      ENDIF
   ENDDO
ENDIF
USE killed EXCLUSIVE INDEX killedn, killeda
IF cWhat == "rebuild"
   REINDEX
ENDIF
n := walk(1)
i := walk(2)
?? IIF(n + i == 0, "clean", IIF(n < 2 .AND. i < 2, "unordered", "wrong"))

* Order n visits every record once (else 2), each key not below the one before it (else 1);
* 0 when both hold.
FUNCTION walk
PARAMETERS nOrder
LOCAL nSeen := 0, xLast, lOk := .T.
SET ORDER TO nOrder
GO TOP
xLast := IIF(nOrder == 1, NAME, AMT)
DO WHILE !EOF()
   nSeen := nSeen + 1
   IF IIF(nOrder == 1, NAME < xLast, AMT < xLast)
      lOk := .F.
   ENDIF
   xLast := IIF(nOrder == 1, NAME, AMT)
   SKIP
ENDDO
RETURN IIF(nSeen != RECCOUNT(), 2, IIF(lOk, 0, 1))
