* FOR loops of one statement that read a name a field comes before (SET PRECEDENCE TO
* FIELDS, the table selected): the field's number counts, in the statement and as the
* limit; with VARIABLES, and with no table selected, the variable's. (The counter is a LOCAL,
* which no field comes before.)
LOCAL aN := {"QTY"}, aT := {"N"}, aL := {5}, aD := {0}, i
CREATE cnt FIELDS aN, aT, aL, aD
USE cnt
APPEND BLANK
REPLACE QTY WITH 4
PRIVATE QTY
QTY := 6.5
DECLARE a[10]
FOR pass := 1 TO 3
   IF pass == 2
      SET PRECEDENCE TO VARIABLES
   ELSEIF pass == 3
      SET PRECEDENCE TO FIELDS
      SELECT 2
   ENDIF
   s := 0.5
   FOR i := 1 TO 10
      s := s + QTY
   NEXT
   t := 0.5
   FOR i := 1 TO QTY
      t := t + i
   NEXT
   FOR i := 1 TO 10
      a[i] := i + QTY
   NEXT
   ? SET("PRECEDENCE"), s, t, i, a[1], a[10]
NEXT
