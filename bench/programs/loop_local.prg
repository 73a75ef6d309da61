* The same counting loop over LOCAL variables.
LOCAL n := 0, i
FOR i := 1 TO 20000000
   n := n + i
NEXT
? n
