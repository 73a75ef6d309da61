* Keys typed while lines run reach the program untouched; an Alt+D among them is taken at
* the next line and enters the debugger there.
FOR i := 1 TO 50
NEXT
? CHR(INKEY())
FOR i := 1 TO 50
NEXT
? CHR(INKEY())
