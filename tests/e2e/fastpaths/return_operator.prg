* RETURN of an operator's value, taken in one step with the operator: results that stay
* 16-bit integers and those that become doubles (a sum past 65535, a difference below zero, a
* quotient that is no whole number, a division by zero), operands that are no numbers left to
* the routines (texts joined, a date moved, logicals), and an operand of the wrong type
* raising its error at the RETURN's line.
? "add", Add(3, 4), Add(40000, 30000), Add(1.5, 2), Add(32768, 1)
? "sub", Sub(9, 4), Sub(4, 9), Sub(4, 4), Sub(2.5, 0.5)
? "mul", Mul(300, 200), Mul(300, 300), Mul(0.5, 3)
? "div", Div(12, 4), Div(7, 2), Div(0, 5)
? "texts", Add("ab", "cd"), Sub("ab  ", "cd"), LEN(Add(SPACE(3), "x"))
? "date", DTOC(Add(CTOD("01/10/90"), 5)), Sub(CTOD("01/10/90"), CTOD("01/01/90"))
? "nested", Add(Add(1, 2), Mul(3, 4)), Sub(Div(10, 4), Mul(2, 0.25))
? "depth", Tri(20)
? "zero", Div(1, 0) > 1000000
? "conflict"
? Add(1, .T.)

FUNCTION Id(v)
RETURN v

FUNCTION Add(a, b)
RETURN Id(a) + Id(b)

FUNCTION Sub(a, b)
RETURN Id(a) - Id(b)

FUNCTION Mul(a, b)
RETURN Id(a) * Id(b)

FUNCTION Div(a, b)
RETURN Id(a) / Id(b)

FUNCTION Tri(n)
IF n < 1
   RETURN 0
ENDIF
RETURN Id(n) + Tri(n - 1)
