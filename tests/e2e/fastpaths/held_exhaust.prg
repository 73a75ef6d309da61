* Every slot in use while the parameters of a recursion each need one: error 97 is raised
* where the general binding raises it.
n := 0
FOR i := 1 TO 9985
   nm := "V" + LTRIM(STR(i))
   &nm := i
NEXT
? "made", i - 1
? Down(20)

FUNCTION Down(n)
? "down", n
IF n <= 0
   RETURN 0
ENDIF
RETURN Down(n - 1) + 1
