* A recursion that opens more levels than a program may have ends with the same error at the
* same depth whether its calls are taken one by one or in one step.
? Down(1)

FUNCTION Down(n)
?? STR(n, 3)
RETURN Down(n + 1)
