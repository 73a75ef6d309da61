* A name and an integer constant, combined or compared (`n - 1`, `IF n < 2`), taken in one
* step: each operator and relation over a table of values at the edges of the exact range,
* doubles, the kinds of variable a name reaches, a field of the same name, the sum of two
* names, and a value that is no number, left to the operators.
LOCAL vals := {0, 1, 2, 3, 32767, 32768, 65534, 65535, 65536, 1.5, 2.0, -1, -0.5}
LOCAL i, n, rel
FOR i := 1 TO LEN(vals)
   n := vals[i]
   ? "n", n, "-", n - 1, n - 2, n - 65535
   ? "  +", n + 1, n + 32767, n + 32768, n + 65535
   ? "  *", n * 2, n * 0, n * 65535
   ? "  /", n / 2, n / 3, n / 1, n / 0
   rel := ""
   IF n < 2
      rel := rel + "<"
   ENDIF
   IF n <= 2
      rel := rel + "<="
   ENDIF
   IF n > 2
      rel := rel + ">"
   ENDIF
   IF n >= 2
      rel := rel + ">="
   ENDIF
   IF n = 2
      rel := rel + "="
   ENDIF
   IF n == 2
      rel := rel + "=="
   ENDIF
   IF n != 2
      rel := rel + "!="
   ENDIF
   IF n # 65535
      rel := rel + "#max"
   ENDIF
   IF n < 65535
      rel := rel + "<max"
   ENDIF
   IF n > 0
      rel := rel + ">0"
   ENDIF
   ? "  ", rel, IIF(n < 2, "lt", "ge"), IIF(n == 0, "zero", "nonzero")
NEXT
* A private, a public, a by-reference parameter and an alias-free memory variable.
PUBLIC pub := 40
PRIVATE pri := 41
? "public", pub - 1, pub + 1, IIF(pub < 41, "lt", "ge")
? "private", pri - 1, pri * 2, IIF(pri >= 41, "ge", "lt")
x := 5
Twice(@x)
? "byref", x
? "memvar", MEMVAR->pri - 1
* A field and a variable of the same name: each reads what the general path reads.
LOCAL aN := {"QTY"}, aT := {"N"}, aL := {5}, aD := {0}
CREATE stock FIELDS aN, aT, aL, aD
USE stock
APPEND BLANK
REPLACE QTY WITH 7
PRIVATE qty := 100
? "field", qty - 1, IIF(qty < 8, "field first", "variable first"), MEMVAR->qty - 1
* A name made the sum of two names while one of them is also a field.
one := 1
total := qty + one
? "sum with field", total, qty, MEMVAR->qty
USE
? "closed", qty - 1, IIF(qty < 8, "field", "variable")
total := qty + one
? "sum", total
* The sum at the edges of the exact range, and of doubles.
a := 32767
b := 32767
total := a + b
? "32767+32767", total
a := 32768
b := 32768
total := a + b
? "32768+32768", total
b := -1.5
total := a + b
? "32768-1.5", total
total := total + total
? "twice", total
* Values that are no number go to the operators, which give their results or errors.
d := CTOD("01/10/90")
? "date", DTOC(d - 1), DTOC(d + 1)
s := "abc"
? "text", s + "d"
t := .T.
? "logical", IIF(t == .T., "true", "false")
? "undefined", TYPE("nosuch")
? "conflict"
? s - 1

PROCEDURE Twice(v)
IF v < 10
   v := v * 2
ENDIF
v := v + 1
RETURN
