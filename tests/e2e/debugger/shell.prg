* Shell runs the command SHELL names (here a script that leaves a file) and the debugger
* draws its screen again afterwards.
? "before"
? FILE("shell.ran")
