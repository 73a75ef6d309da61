* Names whose meaning changes between the steps of a loop: a procedure's own PRIVATE and
* parameter hiding the caller's (recursion inside the loop), a table opened in the middle of
* the loop whose field comes first by SET PRECEDENCE, the order switched to VARIABLES and
* back, another work area selected, and a LOCAL of the same name as a field (never the field).
PRIVATE n
n := 1000
Deep(3)
? "outer n", n

LOCAL aN := {"QTY"}, aT := {"N"}, aL := {3}, aD := {0}
CREATE qtab FIELDS aN, aT, aL, aD
USE qtab
APPEND BLANK
REPLACE QTY WITH 7
CLOSE ALL
PRIVATE QTY
QTY := 100
?
FOR i := 1 TO 6
   t := QTY + i
   ?? t
   DO CASE
   CASE i == 1
      Opener()
   CASE i == 3
      SET PRECEDENCE TO VARIABLES
   CASE i == 4
      SET PRECEDENCE TO FIELDS
   CASE i == 5
      SELECT 2
   ENDCASE
NEXT
?
SELECT 1
? "local", Local_qty()
CLOSE ALL

PROCEDURE Deep(d)
PRIVATE n
n := 0
FOR i := 1 TO 3
   n := n + d
   IF d > 1 .AND. i == 2
      Deep(d - 1)
   ENDIF
   n := n + 1
NEXT
? "level", d, n
RETURN

PROCEDURE Opener
USE qtab
RETURN

FUNCTION Local_qty
LOCAL QTY := 50, k, s := 0
FOR k := 1 TO 3
   s := s + QTY + k
NEXT
RETURN s
