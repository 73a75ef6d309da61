* A routine read as the p-code of a command arranges its words, called as a function: the
* module loads and runs, the command's own use of the routine works, and the call ends at
* its line with the routine's name and "invalid parameter type" (the two words it reads,
* of the wrong kind) instead of entering the routine with words it would misread.
? "before"
CLEAR GETS LOCAL
CLOSE ALL
x := .F.
IF x
   y := CMD_GOTO()
ENDIF
? "loaded"
y := CMD_CLOSE(1)
? "not reached"
