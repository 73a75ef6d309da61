* A PUBLIC made in a callee outlives it and is seen by the caller and by other callees;
* a PUBLIC initial value is given once with :=.
DO maker
? "main", g, h
DO shower
? "main after shower", g

PROCEDURE maker
PUBLIC g, h := 10
g := "made"
RETURN

PROCEDURE shower
? "shower", g, h
g := "shown"
RETURN
