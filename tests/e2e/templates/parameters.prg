* PARAMETERS receives by name; an empty ? line; RETURN with and without a value.
? Join("ab", "cd")
DO Show WITH "x"
RETURN

FUNCTION Join
PARAMETERS s1, s2
RETURN s1 + "-" + s2

PROCEDURE Show
PARAMETERS v
?? "[" + v + "]"
RETURN
