* SAVE ALL, CLEAR MEMORY, RESTORE: every kind comes back; ADDITIVE keeps what is there;
* without it the current level's variables go first.
PRIVATE s := "text", n := 12, d := -2.5, dt := CTOD("14/03/25"), l := .T., e := ""
PRIVATE a[2, 3]
a[1, 1] := "x"
a[2, 3] := 7
SAVE TO vars ALL
CLEAR MEMORY
? TYPE("s"), TYPE("a")
RESTORE FROM vars
? s, n, d, dt, l, LEN(e)
? ALEN(a), ADIM(a), a[1, 1], a[2, 3], a[1, 2]
PRIVATE other := 1
s := "changed"
RESTORE FROM vars ADDITIVE
? s, other
RESTORE FROM vars
? TYPE("other"), s
Inner()
? TYPE("pub")

PROCEDURE Inner
   PRIVATE pub := 5
   SAVE TO one ALL LIKE pub
   RELEASE pub
   RESTORE FROM one ADDITIVE PUBLIC
   RETURN
