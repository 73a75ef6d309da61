* A program that only polls for keys after its script has run out ends with error 95.
? INKEY(0), "read"
n := 0
DO WHILE INKEY() == 0
   n := n + 1
ENDDO
? "never here"
