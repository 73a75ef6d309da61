* Exit in the debugger ends the program with error 95 at the line it stopped at.
? "one"
? "two"
? "three"
