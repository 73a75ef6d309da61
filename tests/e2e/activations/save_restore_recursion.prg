* SAVE ALL inside a recursion writes every live variable at that moment (the hidden
* parameters and PRIVATEs of the outer levels too); RESTORE inside a recursion makes
* its variables at that level, and they end with it. The files' bytes are shown.
n := 100
keep := "top"
? Rec(3)
? "after", n, keep, TYPE("extra")
ShowFile("deep.mem")
ShowFile("mid.mem")

FUNCTION Rec(n)
PRIVATE keep := "level" + STR(n, 1)
IF n == 1
   SAVE TO deep ALL
   RELEASE ALL
   RESTORE FROM mid ADDITIVE
   ? "restored", n, keep, extra
   RETURN n
ENDIF
IF n == 2
   PRIVATE extra := n * 7
   SAVE TO mid ALL
ENDIF
RETURN Rec(n - 1) + n

PROCEDURE ShowFile(cName)
LOCAL c := MEMOREAD(cName), i, line := ""
? cName, LEN(c)
FOR i := 1 TO LEN(c)
   line := line + " " + RIGHT("0" + HexByte(ASC(SUBSTR(c, i, 1))), 2)
   IF i % 16 == 0 .OR. i == LEN(c)
      ? line
      line := ""
   ENDIF
NEXT
RETURN

FUNCTION HexByte(b)
RETURN SUBSTR("0123456789ABCDEF", INT(b / 16) + 1, 1) + SUBSTR("0123456789ABCDEF", b % 16 + 1, 1)
