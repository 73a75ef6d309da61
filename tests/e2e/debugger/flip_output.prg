* With Flip/Swap off the program writes to its own hidden screen while the debugger's
* stays in view; Output shows the program's screen until a key is pressed.
? "first"
? "second"
? "third"
