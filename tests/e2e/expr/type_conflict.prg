* A text plus a number stops the program with the type conflict, naming both types.
x := "a"
y := 1
? "before"
? x + y
? "never"
