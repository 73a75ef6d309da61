* Procedures and functions with parameters: DO WITH passes variables by reference and
* values by value, a function call passes by value unless @ is written, PCOUNT counts
* the arguments given, a function without a RETURN value gives .F., parameters are
* visible to the procedures called from there, recursion through IIF, and a PARAMETERS
* statement binding the arguments given.
x := 5
DO sub WITH x, "two"
? "do by ref", x
y := 7
z := triple(y)
? "by value", y, z
z := bump(@y)
? "by ref @", y, z
? "pcount", count(), count(1), count(1, "b", .T.)
? "no value", noval()
? "nested", triple(triple(2)), triple(1) + triple(2)
? "visible", outer(42)
? "fact", fact(1), fact(5), fact(10)
y := 1
DO old WITH y, "b", .T.
? "after old", y
DO old WITH 2

PROCEDURE sub(a, b)
   ? "in sub", a, b
   a := a * 10
RETURN

FUNCTION triple(n)
   n := n * 3
RETURN n

FUNCTION bump(n)
   n := n + 1
RETURN n * 100

FUNCTION count(p1, p2, p3)
RETURN PCOUNT()

FUNCTION noval
RETURN

FUNCTION outer(w)
RETURN inner()

FUNCTION inner
RETURN w + 1

FUNCTION fact(n)
RETURN IIF(n <= 1, 1, n * fact(n - 1))

PROCEDURE old
   PARAMETERS p1, p2, p3
   ? "old", PCOUNT(), p1
   p1 := 99
RETURN
