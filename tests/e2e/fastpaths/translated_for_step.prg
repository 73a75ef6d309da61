* FOR loops with a constant STEP, which the translated form steps and tests in one step:
* upwards, downwards, by a fraction, across the integers' edge, with a LOCAL counter, with
* the limit or the counter changed to a value that is no number while the loop runs, and
* with a step the compiler writes as an expression: each gives what the general path gives.
LOCAL j
n := 0
FOR i := 1 TO 100 STEP 7
   n := n + i
NEXT
? "up", n, i
FOR i := 100 TO 1 STEP -7
   n := n + i
NEXT
? "down", n, i
FOR i := 1 TO 2 STEP 0.25
   n := n + i
NEXT
? "fraction", n, i
FOR i := 65530 TO 65550 STEP 5
   n := n + 1
NEXT
? "past the integers", n, i
FOR j := 10 TO 1 STEP -3
   n := n + j
NEXT
? "local", n, j
FOR i := 5 TO 1 STEP 2
   n := n + 1000
NEXT
? "no pass", n, i
k := 2
FOR i := 1 TO 9 STEP k + 1
   n := n + i
NEXT
? "expression", n, i
d := CTOD("01/01/20")
FOR x := d TO d + 9 STEP 3
   n := n + 1
NEXT
? "date counter", n, x - d
FOR i := 1 TO 20 STEP 4
   IF i > 10
      i := "a"
   ENDIF
NEXT
