* Appends to texts long enough to live in heap blocks, by every way a statement can name the
* text it appends to, each checked against the text built apart (REPLICATE): the variable
* assigned must get the longer text, and no other variable may change.
LOCAL l, i, a[2], r
PUBLIC pub, fld
PRIVATE p, q, s, t, c

* A LOCAL, and a PRIVATE, grown from an empty text through the 80-byte blocks.
l := ""
p := ""
FOR i := 1 TO 300
   l := l + "ab"
   p := p + CHR(65 + (i - 1) % 26)
NEXT
Check("local", l, REPLICATE("ab", 300))
c := "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
Check("private", p, REPLICATE(c, 11) + LEFT(c, 14))

* The compound form.
q := REPLICATE("q", 100)
FOR i := 1 TO 200
   q += "r"
NEXT
Check("+=", q, REPLICATE("q", 100) + REPLICATE("r", 200))

* The text appended to itself, and a text put in front.
s := REPLICATE("s", 90)
s := s + s
Check("s + s", s, REPLICATE("s", 180))
s += s
Check("s += s", s, REPLICATE("s", 360))
s := "x" + s
Check("x + s", s, "x" + REPLICATE("s", 360))

* Another variable's text: the source stays as it was.
t := s + "t"
Check("t := s + x", t, "x" + REPLICATE("s", 360) + "t")
Check("source kept", s, "x" + REPLICATE("s", 360))

* A parameter passed by reference appends to its caller's variable, and through both names.
s := REPLICATE("b", 100)
ByRef(@s)
Check("by reference", s, REPLICATE("b", 100) + "12" + REPLICATE("b", 100) + "12")

* A text handed by value keeps its bytes while the callee appends to the variable.
s := REPLICATE("v", 100)
Check("by value", ByValue(s), REPLICATE("v", 100))
Check("after the call", s, REPLICATE("v", 100) + "ww")

* An array element, and a macro naming the variable.
a[1] := REPLICATE("e", 100)
a[1] := a[1] + "f"
a[1] += "g"
Check("element", a[1], REPLICATE("e", 100) + "fg")
c := "s"
s := REPLICATE("m", 100)
&c := &c + "n"
Check("macro", s, REPLICATE("m", 100) + "n")

* A PRIVATE hiding a PUBLIC of the same name: the PUBLIC is left as it was.
pub := REPLICATE("u", 100)
Hide()
Check("public", pub, REPLICATE("u", 100))

* A field of the same name as a variable: the field comes first for the value, the variable
* gets field + text; M-> names the variable (and shows it).
r := {"FLD"}
CREATE appfld FIELDS r, {"C"}, {90}, {0}
USE appfld EXCLUSIVE
APPEND BLANK
REPLACE FLD WITH REPLICATE("d", 90)
fld := REPLICATE("y", 100)
fld := fld + "z"
Check("field first", M->fld, REPLICATE("d", 90) + "z")
fld := REPLICATE("y", 100)
M->fld := M->fld + "z"
Check("memvar", M->fld, REPLICATE("y", 100) + "z")
Check("field kept", appfld->FLD, REPLICATE("d", 90))
CLOSE ALL
ERASE appfld.dbf

* Appending nothing, and a text past the 80-byte blocks that then shrinks.
s := REPLICATE("k", 100)
s := s + ""
Check("empty", s, REPLICATE("k", 100))
s := s + "x"
s := LEFT(s, 3)
s := s + "y"
Check("shrunk", s, "kkky")

PROCEDURE Check(cWhat, cGot, cWant)
? cWhat + SPACE(14 - LEN(cWhat)), IIF(cGot == cWant, "ok", "WRONG"), LEN(cGot)
RETURN

PROCEDURE ByRef(x)
x := x + "1"
x += "2"
s := x + s
RETURN

FUNCTION ByValue(v)
s := s + "w"
s += "w"
RETURN v

PROCEDURE Hide()
PRIVATE pub
pub := REPLICATE("h", 100)
pub := pub + "i"
pub += "j"
Check("private hides", pub, REPLICATE("h", 100) + "ij")
RETURN
