* A run on scripted keys recorded (KEYBOARD and CLEAR TYPEAHEAD among them), the file's
* bytes, its replay showing the same screen, and the console's keys after the file.
? "no file", AUTORUN(.T., "none.mac")
? "recording", AUTOREC(.T., "run.mac")
Session(20)
AUTOCLOSE()
first := SAVESCREEN(20, 0, 22, 79)
@ 20, 0 SAY SPACE(20)
@ 21, 0 SAY SPACE(20)
@ 22, 0 SAY SPACE(20)
@ 2, 0 SAY ""
HexDump("run.mac")
? "replaying", AUTORUN(.T., "run.mac")
@ 13, 0 SAY ""
Session(20)
@ 14, 0 SAY "same screen " + IIF(SAVESCREEN(20, 0, 22, 79) == first, "yes", "no")
k1 := INKEY(0)
k2 := INKEY(0)
? "after the file", k1, k2

PROCEDURE Session(row)
LOCAL k, s := ""
@ row, 0 SAY "keys:"
s := s + CHR(INKEY(0))
KEYBOARD "x"
s := s + CHR(INKEY(0))
CLEAR TYPEAHEAD
DO WHILE (k := INKEY()) == 0
ENDDO
s := s + CHR(k)
@ row + 1, 0 SAY s
@ row + 2, 0 SAY LASTKEY()
RETURN

PROCEDURE HexDump(name)
LOCAL t := MEMOREAD(name), i, line := ""
? "bytes", LEN(t)
FOR i := 1 TO LEN(t)
   line := line + Hex2(ASC(SUBSTR(t, i, 1))) + " "
   IF i == 5 .OR. (i > 5 .AND. (i - 5) % 6 == 0)
      ? line
      line := ""
   ENDIF
NEXT
IF ! EMPTY(line)
   ? line
ENDIF
RETURN

FUNCTION Hex2(n)
RETURN SUBSTR("0123456789ABCDEF", INT(n / 16) + 1, 1) + SUBSTR("0123456789ABCDEF", n % 16 + 1, 1)
