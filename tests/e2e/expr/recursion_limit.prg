* Procedure levels nest 30 deep: the program is the first, so a function may recurse
* down to 28 more calls below its first one; one call more stops the program.
? "depth 28", deep(28)
? "depth 29", deep(29)

FUNCTION deep(n)
IF n = 0
   RETURN "bottom"
ENDIF
RETURN deep(n - 1)
