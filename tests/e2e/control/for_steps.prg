* FOR with and without STEP: counting up and down, fractional and negative steps, a loop
* that runs nothing, the variable's value after the loop, and an end value and a step
* that are evaluated anew at every test.
? "up"
FOR i = 1 TO 3
   ?? i
NEXT
? "after", i
? "down"
FOR i = 3 TO 1 STEP -1
   ?? i
NEXT i
? "none"
FOR i = 1 TO 0
   ?? "never"
NEXT
FOR i = 3 TO 1
   ?? "never"
NEXT
? "by three"
FOR i := 1 TO 10 STEP 3
   ?? i
NEXT
? "quarters"
FOR x = 0 TO 1 STEP 0.25
   ?? x
NEXT
? "halves down"
FOR x = 1 TO -0.5 STEP -0.5
   ?? x
NEXT
? "end moves"
last = 5
FOR i = 1 TO last
   ?? i
   last = 3
NEXT
? "step in a variable"
s = -2
FOR i = 4 TO 0 STEP s
   ?? i
NEXT
? "step turns"
s = 1
n = 0
FOR i = 1 TO 3 STEP s
   ?? i
   n = n + 1
   IF n == 2
      s = -1
   ENDIF
   IF n == 4
      EXIT
   ENDIF
NEXT
? "element"
a = {0, 0}
FOR a[2] = 1 TO 2
   ?? a[2]
NEXT
