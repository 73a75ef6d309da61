* By-reference arguments into and out of a recursion: each level adds to the caller's
* variable through an alias of an alias, a level's own variable handed down by reference,
* and the values the callers see after each return.
total := 0
r := Acc(@total, 10)
? "sum", r, total
x := 1
r := Twice(@x, 8)
? "double", r, x
? "own", Own(5)
r := Mixed(@total, 4)
? "mixed", r, total

FUNCTION Acc(t, n)
IF n == 0
   RETURN t
ENDIF
t := t + n
RETURN Acc(@t, n - 1)

* The alias handed down by value at odd depths: that level's changes stay its own.
FUNCTION Twice(v, n)
LOCAL kept
v := v * 2
IF n == 0
   RETURN v
ENDIF
IF n % 2 == 1
   kept := Twice(v, n - 1)
   ?? " " + LTRIM(STR(n)) + ":" + LTRIM(STR(kept)) + "/" + LTRIM(STR(v))
   RETURN kept
ENDIF
RETURN Twice(@v, n - 1)

* Each level's PRIVATE is changed by the level below through an alias.
FUNCTION Own(n)
PRIVATE mine := n * 100
IF n > 0
   Own2(@mine, n - 1)
ENDIF
RETURN mine

FUNCTION Own2(m, k)
m := m + Own(k)
RETURN m

* The parameter handed both ways at once.
FUNCTION Mixed(t, n)
IF n == 0
   RETURN t
ENDIF
t := t + 1
RETURN Mixed(@t, n - 1) + Mixed(t, 0) * 0
