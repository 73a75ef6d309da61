* The program run over damaged index files. "make": a table of 400 records with an index on
* its text field and one on its numeric field. "use": opens them and walks, seeks, appends
* and replaces keys through both orders, REPLACE ALL with a FOR condition included.
PARAMETERS cWhat
LOCAL aN := {"NAME", "AMT"}, aT := {"C", "N"}, aL := {10, 8}, aD := {0, 1}
LOCAL i, n := 0
IF cWhat == "make"
   CREATE fz FIELDS aN, aT, aL, aD
   USE fz EXCLUSIVE
   FOR i := 1 TO 400
      APPEND BLANK
      REPLACE NAME WITH STR(i * 7919 % 401, 10), AMT WITH i * 37 % 409 - 200
   NEXT
   INDEX ON NAME TO fzn
   INDEX ON AMT TO fza FOR AMT > -150
   QUIT
ENDIF
USE fz EXCLUSIVE INDEX fzn, fza
FOR i := 1 TO 2
   SET ORDER TO i
   GO TOP
   DO WHILE !EOF()
      n := n + 1
      SKIP
   ENDDO
   GO BOTTOM
   SKIP -3
NEXT
SET ORDER TO 1
SEEK STR(17, 10)
SET ORDER TO 2
SEEK 13
SET SOFTSEEK ON
SEEK 13.5
APPEND BLANK
REPLACE NAME WITH "new", AMT WITH 1.5
REPLACE ALL NAME WITH "x" + NAME FOR RECNO() % 3 == 0
SET ORDER TO 1
REPLACE ALL AMT WITH -AMT FOR RECNO() % 5 == 0
GO 200
DELETE
PACK
?? "done", n
