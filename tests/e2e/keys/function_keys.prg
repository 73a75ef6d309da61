* SET FUNCTION: F2 during WAIT stuffs its text into the emptied buffer.
SET FUNCTION 2 TO "dir;"
KEYBOARD -1, "zz"
WAIT "" TO v
? "[" + v + "]"
s := ""
FOR i = 1 TO 4
   s := s + CHR(INKEY())
NEXT
? s, NEXTKEY()
SET FUNCTION 2 TO ""
WAIT "" TO v
? "[" + v + "]"
? NEXTKEY()
SET FUNCTION 141 TO "ignored"
SET FUNCTION 0 TO ""
