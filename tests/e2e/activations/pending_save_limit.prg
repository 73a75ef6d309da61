* Bindings left pending at every level of a recursion count as the saves they will make:
* with 165 saves made before it, the recursion's 6th level makes the 171st, which is error 48
* at the call that would make it, as when each binding is made at its call.
PRIVATE n := 0, i, nm
FOR i := 1 TO 165
   nm := "V" + LTRIM(STR(i))
   &nm := i
NEXT
Hide()

PROCEDURE Hide
FOR i := 1 TO 165
   nm := "V" + LTRIM(STR(i))
   PRIVATE &nm
NEXT
? "hidden", i - 1
Free()
? Down(10)
RETURN

FUNCTION Down(n)
IF n == 0
   RETURN 0
ENDIF
RETURN Down(n - 1) + 1

* Freed slots for the bindings to take.
PROCEDURE Free
PRIVATE a1 := 1, a2 := 2, a3 := 3, a4 := 4, a5 := 5, a6 := 6, a7 := 7, a8 := 8, a9 := 9, a10 := 10, a11 := 11, a12 := 12
RETURN
