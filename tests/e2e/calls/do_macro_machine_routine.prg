* The same through a macro name: CMD_EXEC reads one word, as many as the call hands it,
* so its error is "invalid parameter type".
m := "CMD_EXEC"
? "before"
DO &m
