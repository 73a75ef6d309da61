* A parameter that the call leaves out has no value: reading it stops the program.
? "given", two(1, 2)
? "missing", two(1)

FUNCTION two(a, b)
RETURN b
