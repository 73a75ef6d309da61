* t := t op b and FOR loops against a constant, over every pairing of integers and doubles
* the steps take straight: each operator with a name and with a constant, a target that
* starts as an integer and becomes a double, a counter held as a double, limits that are
* whole, fractional and beyond the integers, a body that turns the target into a text.
FOR k := 1 TO 4
   a := 7
   d := 2.5
   FOR i := 1 TO 3
      DO CASE
      CASE k = 1
         a := a + d
         d := d + i
      CASE k = 2
         a := a - d
         d := d - 1
      CASE k = 3
         a := a * d
         d := d * 2
      OTHERWISE
         a := a / d
         d := d / 4
      ENDCASE
   NEXT
   ? "names", k, a, d
NEXT
x := 1.5
y := 10
z := 40000
FOR i := 1 TO 3
   x := x + 2
   x := x * 1.5
   y := y - 0.25
   y := y / 2
   z := z + 30000
   z := z - 1
NEXT
? "constants", x, y, z
zero := 0
q := 1.5
q := q / zero
? "by zero", q
n := 0
FOR c := 0.5 TO 4
   n := n + c
NEXT
? "double counter", n, c
n := 0
FOR c := 1 TO 3.5
   n := n + c
NEXT
? "fractional limit", n, c
n := 0
FOR c := 65530 TO 65540
   n := n + 1
NEXT
? "past the integers", n, c
n := 0
FOR c := 1 TO 100000
   n := n + c
NEXT
? "beyond", n, c
n := 0
FOR c := 5 TO 1
   n := n + c
NEXT
? "never", n, c
s := 1.5
u := 1
FOR c := 1 TO 4
   IF c = 3
      s := "t"
      u := "u"
   ENDIF
   s := s + u
NEXT
? "text", s, c
c := 0
FOR c := 1 TO 3
   c := c + 0.5
NEXT
? "counter changed", c
* Elements of one index added into a target of each kind, with named and constant indexes,
* and FOR limits held in names: an integer, a double, one that turns into a double.
DECLARE e[4]
e[1] := 1.25
e[2] := 40000
e[3] := 3
e[4] := "four"
t := 1
FOR i := 1 TO 3
   t := t + e[i]
NEXT
t := t * e[2]
? "elements", t
w := 2
FOR i := 1 TO 3
   w := w - e[3]
NEXT
? "constant index", w
lim := 3
n := 0
FOR i := 1 TO lim
   n := n + i
NEXT
? "name limit", n, i
lim := 2.5
n := 0
FOR i := 1 TO lim
   n := n + i
NEXT
? "double limit", n, i
lim := 70000
n := 0
FOR i := 65532 TO lim
   n := n + 1
   IF i = 65536
      lim := 65538
   ENDIF
NEXT
? "limit moved", n, i
v := 0
FOR i := 1 TO 4
   v := v + e[i]
NEXT
