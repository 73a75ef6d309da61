* An error 20 levels deep. On the way down each level notes its name and line; the handler
* gets the deepest level's name and line and sees its own; the error screen names the
* deepest level. Before that, a recursion of 20 levels that returns shows each caller's own
* line again in the statement of its call.
PUBLIC seen[20]
? Up(1)
? Down(1)

FUNCTION Up(n)
LOCAL r := ""
IF n < 20
   r := Up(n + 1) + STR(PROCLINE(), 3)
ENDIF
RETURN r + " " + PROCNAME() + STR(PROCLINE(), 3) + ":" + LTRIM(STR(n))

FUNCTION Down(n)
seen[n] := PROCNAME() + STR(PROCLINE(), 3)
IF n == 20
   RETURN n + "x"
ENDIF
RETURN Down(n + 1)

FUNCTION USERERROR(nErr, cMsg, cOp, cSrc, nLine, cProc)
LOCAL k
? "error", nErr, cMsg, cOp, cSrc, nLine, cProc
? "handler", PROCNAME(), PROCLINE()
FOR k := 1 TO 20
   ?? " " + seen[k]
NEXT
RETURN .T.
