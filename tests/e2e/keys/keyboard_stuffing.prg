* KEYBOARD and the type-ahead buffer: what fits, what comes back, what a wrong operand does.
KEYBOARD "abcdefghijklmnopqrst"
n := 0
DO WHILE INKEY() <> 0
   n := n + 1
ENDDO
? "kept", n
? "last", LASTKEY()
KEYBOARD 28
? "F1", INKEY()
KEYBOARD 282
? "282", INKEY()
KEYBOARD 5, "x"
? "next", NEXTKEY()
? "again", NEXTKEY()
? "Up", INKEY()
? "x", INKEY()
SET TYPEAHEAD TO 4
KEYBOARD "123456"
s := ""
DO WHILE NEXTKEY() <> 0
   s := s + CHR(INKEY())
ENDDO
? s
KEYBOARD "zz"
CLEAR TYPEAHEAD
? "cleared", NEXTKEY()
KEYBOARD "w"
? "negative time", INKEY(-1)
? "still waiting", NEXTKEY()
old := LASTKEY(-1)
? "old", old
? "set", LASTKEY(), XLASTKEY()
XLASTKEY(388)
? "Ctrl+PgUp", LASTKEY()
CLEAR TYPEAHEAD
? "timed out", INKEY(0.5)
KEYBOARD .T.
