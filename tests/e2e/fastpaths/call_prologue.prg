* A procedure whose code begins by taking one parameter binds it in one step when it can,
* and the general way otherwise: both must give the same variables, lines and errors.
n := "outer"
? "line", First(1), First("t")
? "stmt", Stmt(5), Stmt(), Stmt(1, 2), "n", n
DO Proc1 WITH 7
DO Proc1
? "again", Again(3), "n", n
? "ref", RefArg(), "n", n
? "date", First(CTOD("01/02/03")), First(.F.)
? "error", Bad(2)

FUNCTION First(n)
RETURN STR(PROCLINE(), 3) + " " + TYPE("n")

FUNCTION Stmt
PARAMETERS n
RETURN IF(TYPE("n") == "N", n * 2, "none") 

PROCEDURE Proc1
PARAMETERS n
? "proc", PROCNAME(), PROCLINE(), TYPE("n"), IF(TYPE("n") == "N", n, "-")
RETURN

FUNCTION Again(n)
PRIVATE n
n := 10
RETURN STR(n, 3) + " " + First(n)

FUNCTION RefArg
LOCAL k := 4
Twice(@k)
RETURN k

PROCEDURE Twice(n)
n := n * 2
RETURN

FUNCTION Bad(n)
RETURN n + "x"
