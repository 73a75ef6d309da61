* Colours, boxes and screen regions: each drawing is read back cell by cell (character
* and attribute) through SAVESCREEN; the results are kept and shown at the end, on a
* cleared screen, so that the drawings never mix with them.
LOCAL cImg
PRIVATE cOut := ""
Out("colours " + SETCOLOR())
SET COLOR TO "W/B, N/W, , , GR+/R"
Out("five entries " + SETCOLOR())
Out("decodcor " + DECODCOR(31) + " " + DECODCOR(53) + " " + DECODCOR(3) + " " + DECODCOR(5) + " " + ;
    DECODCOR(6) + " " + DECODCOR(128))
Out("asciicor " + Num(ASCIICOR("W+/B")) + Num(ASCIICOR("GR+/N")) + Num(ASCIICOR("N/W")) + ;
    Num(ASCIICOR("*R/W")) + Num(ASCIICOR("I")) + Num(ASCIICOR("1/2")) + Num(ASCIICOR("u+ / g*")))
Out("setcolor returns the old " + SETCOLOR("GR+/N") + " then " + SETCOLOR())
SET COLOR TO
CLEAR
@ 0, 0 SAY "A"
Out("image bytes " + Bytes(SAVESCREEN(0, 0, 0, 0)))
Out("lengths" + Num(LEN(SAVESCREEN(0, 0, 0, 9))) + Num(LEN(SAVESCREEN(5, 5, 4, 10))) + ;
    Num(LEN(SAVESCREEN(24, 79, 30, 90))))
CLEAR
@ 1, 1 TO 3, 4
@ 1, 6 TO 3, 9 DOUBLE
@ 1, 11 TO 3, 14 "ab"
Out("boxes single, double, two characters")
Rows(SAVESCREEN(1, 1, 3, 14), 3, 14)
CLEAR
@ 0, 0 TO 3, 4 "123456789"
@ 0, 6 TO 0, 9
@ 0, 11 TO 3, 11
Out("box with fill, one row, one column, cursor" + Num(ROW()) + Num(COL()))
Rows(SAVESCREEN(0, 0, 3, 11), 4, 12)
CLEAR
@ 5, 10 CLEAR TO 7, 13 COLOR "W+/R"
@ 6, 11 SAY "xy" COLOR "GR+/B"
@ 8, 10 SAY "abcd"
@ 8, 11 FILL TO 8, 12 COLOR "N/W"
@ 9, 10 SAY "efgh"
@ 9, 12 CLEAR
Out("clear to, say colour, fill, clear to the end of the row")
Rows(SAVESCREEN(4, 9, 9, 14), 6, 6)
SAVE SCREEN TO cSaved
CLEAR
RESTORE SCREEN FROM cSaved
Out("restored equal " + IIF(SAVESCREEN(0, 0, 24, 79) == cSaved, "yes", "no"))
CLEAR
@ 0, 0 SAY "r0"
@ 1, 0 SAY "r1"
@ 2, 0 SAY "r2"
@ 3, 0 SAY "r3"
@ 4, 0 SAY "r4"
SCROLL(0, 0, 4, 79, -1)
Out("scroll down [" + Chars(SAVESCREEN(0, 0, 4, 1)) + "]")
SCROLL(0, 0, 4, 79, 2)
Out("scroll up [" + Chars(SAVESCREEN(0, 0, 4, 1)) + "]")
SCROLL(0, 0, 4, 79, 5)
Out("scroll past the height [" + Chars(SAVESCREEN(0, 0, 4, 1)) + "]")
CLEAR
@ 3, 3 SAY "x"
RESTORE SCREEN
Out("restore screen without save [" + Chars(SAVESCREEN(3, 3, 3, 3)) + "]")
@ 2, 2 SAY "saved"
SAVE SCREEN
CLEAR
RESTORE SCREEN
Out("hidden save [" + Chars(SAVESCREEN(2, 2, 2, 6)) + "]")
RESTSCREEN(3, 0, 3, 3, "Z" + CHR(0) + CHR(31) + CHR(0) + "Y")
Out("short image " + Bytes(SAVESCREEN(3, 0, 3, 1)))
POSCUR(10, 5)
Out("poscur" + Num(ROW()) + Num(COL()))
POSCUR(99, 1)
Out("poscur off the screen" + Num(ROW()) + Num(COL()) + Num(VOKROW()) + Num(VOKCOL()))
CLEAR
EXPLODE(2, 10, 4, 13)
Out("explode narrow, cursor" + Num(ROW()) + Num(COL()))
Rows(SAVESCREEN(2, 10, 4, 13), 3, 4)
CLEAR
EXPLODE(0, 0, 6, 20, "D", "W+/B")
Out("explode wide, cursor" + Num(ROW()) + Num(COL()))
Rows(SAVESCREEN(0, 0, 1, 12), 2, 13)
CLEAR
?? cOut

PROCEDURE Out(c)
cOut := cOut + c + CHR(13) + CHR(10)
RETURN

FUNCTION Num(n)
RETURN " " + LTRIM(STR(n))

FUNCTION Bytes(c)
LOCAL i, s := ""
FOR i := 1 TO LEN(c)
  s := s + Num(ASC(SUBSTR(c, i, 1)))
NEXT
RETURN s

FUNCTION Chars(c)
LOCAL i, s := ""
FOR i := 1 TO LEN(c) STEP 4
  s := s + SUBSTR(c, i, 1)
NEXT
RETURN s

* An image as rows of character and attribute in hex, two digits each.
PROCEDURE Rows(c, nRows, nCols)
LOCAL r, k, s
FOR r := 0 TO nRows - 1
  s := ""
  FOR k := 0 TO nCols - 1
    s := s + Hex(ASC(SUBSTR(c, (r * nCols + k) * 4 + 1, 1))) + Hex(ASC(SUBSTR(c, (r * nCols + k) * 4 + 3, 1)))
  NEXT
  Out(s)
NEXT
RETURN

FUNCTION Hex(n)
RETURN SUBSTR("0123456789ABCDEF", INT(n / 16) + 1, 1) + SUBSTR("0123456789ABCDEF", n % 16 + 1, 1)
