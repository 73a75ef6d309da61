* DO with a macro calls the procedure whose name the macro's text gives, as DO with the
* name in parentheses does; a macro followed by more of the name joins them.
cProc := "SAYHI"
cPart := "SAY"
DO (cProc)
DO &cProc
DO &cProc WITH 5
DO &cPart.BOTH WITH "a", "b"
RETURN

PROCEDURE SAYHI
? "hi", PCOUNT()
RETURN

PROCEDURE SAYBOTH(a, b)
? "both", a, b
RETURN
