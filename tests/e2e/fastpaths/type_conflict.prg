* A text where the loop expects a number: the fast statement leaves it to the operator,
* which raises the type conflict.
n := 0
FOR i := 1 TO 3
   n := n + i
   IF i == 2
      n := "text"
   ENDIF
NEXT
? "never", n
