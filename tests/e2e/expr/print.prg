* Where ? and ?? put their items: ? starts a new line, ?? goes on where the cursor
* stands, one blank between items, a bare ? is an empty line, a list that fills the
* line exactly goes on on the next line, an array prints its elements one a line (a
* table row by row), and NULL shows as .NULL..
? "one", "two"
?? "-more"
?? " and", 3
?
? REPLICATE("a", 80), "b"
a := {1, "x", .T.}
? "arr", a, "end"
?? "|", a
DECLARE m[2, 3]
m[1, 1] := 11
m[2, 3] := 23
? "m", m
? "row", m[2]
x := .NULL.
? .NULL., "a", x, ISNULL(x)
? "last"
