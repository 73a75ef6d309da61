* Every slot in use but three freed ones while the parameters of a recursion each need one
* and its steps leave the bindings pending: the three take the freed slots, and the fourth
* is error 97 where the binding at its call raises it.
n := 0
FOR i := 1 TO 9985
   nm := "V" + LTRIM(STR(i))
   &nm := i
NEXT
RELEASE V1, V2, V3
? "made", i - 1
? Down(20)

FUNCTION Down(n)
IF n <= 0
   RETURN 0
ENDIF
RETURN Down(n - 1) + 1
