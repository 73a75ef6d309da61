* Single Step goes over a procedure call, Step Into goes into it, and a step from the
* callee's last line comes back to the caller's next line.
x := 1
DO Bump
DO Bump
? "x is", x
RETURN

PROCEDURE Bump
x := x + 1
RETURN
