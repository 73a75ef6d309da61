* Statements the translated form takes in one step, where what the variables hold changes
* while the loop runs: each step gives way to the general loop when it no longer applies.
n := 0
lim := 5
FOR i := 1 TO lim
   n := n + i
   IF i = 3
      lim := 4
   ENDIF
NEXT
? "limit changed", n, i
k := 65530
FOR j := 65530 TO 65540
   k := k + 1
NEXT
? "past the integers", k, j
s := 1
FOR i := 1 TO 3
   IF i = 2
      s := "a"
   ENDIF
   t := s
NEXT
? "text", t
lim := 3
FOR i := 1 TO lim
   IF i = 2
      lim := "x"
   ENDIF
NEXT
