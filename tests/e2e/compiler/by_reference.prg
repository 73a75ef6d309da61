* DO passes a variable by reference: the procedure changes the caller's variable;
* the value of an expression goes by value.
x := "a"
y := "c"
DO change WITH x, y + ""
? x, y

PROCEDURE change(p, q)
   p := "b"
   q := "d"
RETURN
