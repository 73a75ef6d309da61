* Compiled code blocks bind their own parameter and variable names: a parameter never
* takes the place of another variable, and blocks of several parameters work.
first := 100
x := 5
b1 := {|y| y + 1}
? EVAL(b1, 10), first
b2 := {|a, c| a * c}
? EVAL(b2, 6, 7)
b3 := {|| x * 3}
? EVAL(b3)
b4 := {|p, q, r| p + q + r + x}
? EVAL(b4, 1, 2, 3), first, x
