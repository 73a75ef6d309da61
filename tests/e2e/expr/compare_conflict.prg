* Comparing a variable holding a text with one holding a number stops the program; the
* message names both kinds and the = of the comparison.
a := "abc"
n := 1
? "before"
? a < n
