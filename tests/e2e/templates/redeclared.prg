* A LOCAL or STATIC declared a second time in its procedure is the same variable: a
* second LOCAL gives it its new initial value and later statements see that one, never a
* PRIVATE of the same name; a second STATIC leaves the kept value alone. A LOCAL array is
* LOCAL like any other name.
x := "private x"
a := "private a"
DO twice
? "after", x, a
DO counter
DO counter

PROCEDURE twice
LOCAL x := 5
LOCAL x := 6
? "x", x
LOCAL x, x := 7
? "x", x
LOCAL a[3]
a[2] := "two"
? "a", LEN(a) == 3, a[2]
RETURN

PROCEDURE counter
STATIC n := 0
STATIC n := 100
n := n + 1
? "counter", n
RETURN
