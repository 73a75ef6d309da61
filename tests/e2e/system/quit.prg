* QUIT ends the program at once with status 0, whatever ERRORLEVEL says.
ERRORLEVEL(5)
? "before"
DO leave
? "after"

PROCEDURE leave
   QUIT
RETURN
