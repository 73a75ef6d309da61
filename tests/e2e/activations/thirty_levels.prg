* Exactly 30 levels are open at the deepest call and return; the 31st is error 2 at the
* call that would open it.
? "deepest", Down(2), "back"
? "then", Down(1)

FUNCTION Down(n)
IF n == 30
   RETURN PROCNAME(0) + STR(n, 3) + " " + PROCNAME(29)
ENDIF
RETURN Down(n + 1)
