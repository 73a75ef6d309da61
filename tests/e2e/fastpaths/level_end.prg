* A variable made by a called procedure ends with its level: the caller's next fast
* statement finds the name without a variable, or with its own again.
made := 100
FOR i := 1 TO 3
   DO maker WITH i
   made := made + 1
   ? "made", made
NEXT
DO maker WITH 9
? "type", TYPE("gone")
gone := 5
gone := gone + 1
? "gone", gone
DO maker WITH 10
x := fresh + 1
? "never", x

PROCEDURE maker
PARAMETERS k
PRIVATE made
made := k
made := made * 2
gone := k
fresh := k
? "maker", made, gone
RETURN
