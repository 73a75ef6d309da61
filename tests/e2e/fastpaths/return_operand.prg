* RETURN of one operand (a name, an element, a constant), taken in one step, hands what the
* load and the routines would hand: a field of the same name first while a table is open,
* values that are no number left to the routines, and an undefined name's error at its line.
PRIVATE qty := 100, flag := .T., txt := "abc", day := CTOD("01/10/90"), big := 70000
LOCAL a := {10, 20.5, "x"}
? "consts", Zero(), Large(), Frac()
? "names", Qty(), Flag(), Txt(), DTOC(Dte()), Big()
? "elements", Elem(a, 1), Elem(a, 2), Elem(a, 3)
LOCAL aN := {"QTY"}, aT := {"N"}, aL := {5}, aD := {0}
CREATE stock FIELDS aN, aT, aL, aD
USE stock
APPEND BLANK
REPLACE QTY WITH 7
? "field", Qty(), Qty() + 1
USE
? "closed", Qty()
? "undefined", Missing()

FUNCTION Zero
RETURN 0

FUNCTION Large
RETURN 70000

FUNCTION Frac
RETURN 2.5

FUNCTION Qty
RETURN qty

FUNCTION Flag
RETURN flag

FUNCTION Txt
RETURN txt

FUNCTION Dte
RETURN day

FUNCTION Big
RETURN big

FUNCTION Elem(arr, i)
RETURN arr[i]

FUNCTION Missing
LOCAL k := 1
RETURN nosuch
