* A procedure whose code begins by taking its parameters has them bound in one step when it
* can, and through the routine otherwise: both must give the same variables, lines and errors.
n := "outer"
? "line", First(1), First("t")
? "stmt", Stmt(5), Stmt(), Stmt(1, 2), "n", n
DO Proc1 WITH 7
DO Proc1
? "again", Again(3), "n", n
? "ref", RefArg(), "n", n
? "date", First(CTOD("01/02/03")), First(.F.)
m := "m0"
? "two", Two(1, 2), Two(1), Two(), Two("a", .T.), Two(1, 2, 3), "n", n, "m", m
k := 5
? "tworef", Two(@k, k), k
? "eight", Eight(1, 2, 3, 4, 5, 6, 7, 8), Eight(1), Eight()
? "nine", Nine(1, 2, 3, 4, 5, 6, 7, 8, 9)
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

FUNCTION Two(n, m)
LOCAL r := TYPE("n") + TYPE("m") + STR(PCOUNT(), 2)
IF TYPE("n") == "N"
   n := n + 100
ENDIF
RETURN r

FUNCTION Eight(a, b, c, d, e, f, g, h)
RETURN STR(PCOUNT(), 2) + TYPE("a") + TYPE("h") + IF(TYPE("h") == "N", STR(a + h, 3), "")

FUNCTION Nine(a, b, c, d, e, f, g, h, i)
RETURN STR(PCOUNT(), 2) + STR(a + i, 3)
