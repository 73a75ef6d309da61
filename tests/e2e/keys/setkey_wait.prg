* SET KEY runs its procedure inside INKEY(0) and WAIT; SAVEKEY/RESTKEY; WAIT TO.
SET KEY 28 TO helper
SET KEY -1 TO helper
SET KEY 28 TO helper
SET KEY -2 TO helper
SET KEY -1
k := INKEY(0)
? "after INKEY", k
a := SAVEKEY()
b := SAVEKEY()
? "saved", a, b
k := INKEY(0)
? "unbound F1 now", k
a := RESTKEY()
b := RESTKEY()
? "restored", a, b
k := INKEY(0)
? "bound again, then", k
a := SAVEKEY(301)
b := RESTKEY(300)
? "unbound save and restore", a, b
WAIT TO v
? "[" + v + "]"
WAIT "Go? " TO v
? "[" + v + "]"
WAIT TO v
? "[" + v + "]"
PROCEDURE helper(p, l, v)
?? "<helper " + p + " " + LTRIM(STR(l)) + " [" + v + "]>"
RETURN
