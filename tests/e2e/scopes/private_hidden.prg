* PRIVATE hides the caller's variable for the procedure and the procedures it calls, and
* the caller's value comes back when the procedure returns.
PRIVATE x
x := "outer"
? "main", x
DO hider
? "main again", x
DO hider
? "main at last", x

PROCEDURE hider
? "hider before", x
PRIVATE x
? "hider hidden", TYPE("x")
x := "inner"
DO deeper
? "hider after", x
RETURN

PROCEDURE deeper
? "deeper", x
x := "changed by deeper"
RETURN
