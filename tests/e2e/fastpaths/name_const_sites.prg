* One `name op constant` and one `name rel constant` site met with values of other kinds in
* turn: each time the same result or error as the operators give.
LOCAL k
vals := {5, CTOD("03/04/05"), 2.5, 70000, 0, -2, 3}
FOR k := 1 TO LEN(vals)
   ?? " " + Dec(vals[k])
NEXT
?
FOR k := 1 TO LEN(vals)
   IF k != 2
      ?? " " + Lt(vals[k])
   ENDIF
NEXT
?
? Lt("x")

FUNCTION Dec(v)
PRIVATE r
r := v - 1
RETURN IF(TYPE("r") == "D", DTOC(r), STR(r, 8, 1))

FUNCTION Lt(v)
IF v < 3
   RETURN "lt"
ENDIF
RETURN "ge"
