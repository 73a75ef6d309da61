* A counting loop over memory variables: n := n + i for i from 1 to 20,000,000.
n := 0
FOR i := 1 TO 20000000
   n := n + i
NEXT
? n
