* A caller's translated steps read a plain name before and after calls whose callee changes
* what the name means (SET PRECEDENCE, the selected area) and returns: behind each return the
* name is what the callee left it, the field of the selected table or the variable.
LOCAL aN := {"N"}, aT := {"N"}, aL := {3}, aD := {0}
PRIVATE n
CREATE nums FIELDS aN, aT, aL, aD
USE nums
APPEND BLANK
REPLACE N WITH 7
SET PRECEDENCE TO VARIABLES
n := 1
Probe()
Probe()

PROCEDURE Probe
LOCAL a, b, c, d, e, f
a := n + 0
b := Flip(1)
c := n + 0
d := Flip(2)
e := n + 0
f := Flip(3)
? a, c, e, n + 0
f := Flip(0)
? n + 0

FUNCTION Flip(k)
DO CASE
CASE k = 0
   SET PRECEDENCE TO VARIABLES
CASE k = 1
   SET PRECEDENCE TO FIELDS
CASE k = 2
   SELECT 2
OTHERWISE
   SELECT 1
ENDCASE
RETURN k
