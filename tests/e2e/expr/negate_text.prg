* The minus sign before a variable holding a text stops the program at run time.
x := "a"
? "before"
? -x
