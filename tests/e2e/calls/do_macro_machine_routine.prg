* The same through a macro name.
m := "CMD_EXEC"
? "before"
DO &m
