* A procedure changes the variable passed to it by reference, a function gives its
* value back with RETURN; the result shows in the name of a procedure that does not
* exist, which the error screen reports with its line.
x := 5
DO sub WITH x
y := twice(x)
DO ("P" + LTRIM(STR(y)))

PROCEDURE sub(a)
   a := a * 10
RETURN

FUNCTION twice(n)
RETURN n * 2
