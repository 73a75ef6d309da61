* Integer arithmetic of the fast statements at the edges of the exact range: sums, products,
* differences and quotients that stay integers, those that become doubles, and counters
* stepping across 65535 and below 0.
a := 32767
b := 1
c := a + b
? "32767+1", c
a := 32768
c := a + b
? "32768+1", c
c := 40000 + 30000
? "40000+30000", c
c := 255 * 255
? "255*255", c
c := 300 * 300
? "300*300", c
a := 5
c := a - a
? "5-5", c
c := 3 - a
? "3-5", c
c := 8 / 2
? "8/2", c
c := a / 2
? "5/2", c
z := 0
c := a / z
? "5/0", c
c := a - 0.5
? "5-0.5", c
n := 65533
FOR k := 1 TO 4
   n := n + 1
   ? "n", n
NEXT
FOR u := 65533 TO 65537
   ?? u
NEXT
? "after", u
FOR d := 2 TO -1 STEP -1
   ?? d
NEXT
? "down after", d
FOR x := 0.5 TO 3
   ?? x
NEXT
? "halves", x
e := 65534
e++
? "e", e
e++
? "e", e
f := 1
f--
? "f", f
f--
? "f", f
IF 65535 > 65534
   ? "unsigned compare"
ENDIF
g := 32768
IF g + g == 65536
   ? "65536 as a double"
ENDIF
