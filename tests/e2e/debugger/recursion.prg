* The debugger in a recursion: Single Step goes into each call, a watch of the parameter
* shows the value of the level that runs, and the Calls window lists every open level.
? Fact(4)

FUNCTION Fact(n)
IF n <= 1
   RETURN 1
ENDIF
RETURN n * Fact(n - 1)
