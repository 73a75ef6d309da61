* A recursion run to a breakpoint at its deepest call: the Calls window lists every open
* level and a watch of the parameter shows the deepest level's value.
? Down(6)

FUNCTION Down(n)
IF n < 1
   RETURN 0
ENDIF
RETURN Down(n - 1) + 1
