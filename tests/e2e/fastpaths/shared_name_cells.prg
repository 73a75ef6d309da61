* One name read by several steps of a procedure (compared, taken by an operator, an element's
* index, updated), while what it names changes between the passes over them: a callee's
* PRIVATE of the name, an update, a recursion whose parameter is the name (its levels read
* it before and after their calls, beside a LOCAL array of the caller's array's name), and a
* callee's RELEASE of it. Each step reads the variable the name stands for at that moment, and
* the released name raises its error at the line that reads it.
a := {10, 20, 30, 40}
n := 1
FOR phase := 1 TO 5
   IF n < 3
      lt := "below 3"
   ELSE
      lt := "3 or more"
   ENDIF
   ? phase, lt, n + 1, a[n], Twice(n - 1)
   DO CASE
   CASE phase == 1
      Hide()
   CASE phase == 2
      n := n + 2
   CASE phase == 3
      Steps(2)
   CASE phase == 4
      Gone()
   ENDCASE
NEXT

FUNCTION Twice(v)
RETURN v * 2

PROCEDURE Hide
PRIVATE n := 4
IF n > 3
   ? "hide", n - 1, a[n]
ENDIF
RETURN

PROCEDURE Steps(n)
LOCAL a := {5, 6, 7}
? "steps", n < 3, n - 1, a[n], Twice(n)
IF n > 1
   Steps(n - 1)
ENDIF
? "back", n, n + 10, a[n]
RETURN

PROCEDURE Gone
RELEASE n
RETURN
