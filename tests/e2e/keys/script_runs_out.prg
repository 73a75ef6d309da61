* A program that waits after the script has run out ends with error 95.
? INKEY(0)
? "timed", INKEY(1)
? INKEY(0)
? "never here"
