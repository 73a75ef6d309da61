* Calls whose levels the steps leave open only in name until something looks at them: at
* the bottom of a recursion the procedure called there sees its own name, line and argument
* count; the levels then close one by one and the next recursion goes down again; a
* recursion whose levels are all still pending stops at the 31st with error 2.
LOCAL k
? Deep(20)
? Deep(5)
FOR k := 1 TO 3
   ?? Count(k * 4)
NEXT
* A call whose argument is computed while another argument is already handed.
? Pair("a", Count(5)), Pair(Count(2), "b")
* Freed variables for every level, so that every level of the next recursion can be left
* pending up to the limit.
Warm(1)
? "then", Over(1)

FUNCTION Deep(n)
IF n < 1
   RETURN Look()
ENDIF
RETURN Deep(n - 1) + 1

FUNCTION Look()
? PROCNAME(), PROCLINE(), PCOUNT()
RETURN 100

FUNCTION Count(n)
IF n < 1
   RETURN 0
ENDIF
RETURN Count(n - 1) + n

FUNCTION Pair(a, b)
RETURN TRANSFORM(a, "") + "/" + TRANSFORM(b, "")

FUNCTION Over(n)
IF n > 100
   RETURN 0
ENDIF
RETURN Over(n + 1)

FUNCTION Warm(n)
n := n + 1
IF n < 30
   Warm(n)
ENDIF
RETURN 0
