* What DBEDIT shows, with attributes.
* 1. DBEDIT() without arguments: every field as ALIAS->FIELD in the whole screen, view
*    only; default pictures (a numeric field in groups of three, a logical as Y/N); the
*    heading separator with its crossings; the current cell in the enhanced colour, the
*    others in the unselected colour; separators and headings in the standard colour.
* 2. A framed window: a heading of two lines (";") widens its column, footings with their
*    separator row, the tees where separators meet a single frame, the frame in the border
*    colour.
* 3. A double frame: the tees of a double side with the double heading separator and
*    the single footing separator, and of a double top and bottom with the single column
*    separator.
* 4. A frame text of ten or more characters: its tenth character is the heading separator,
*    the eleventh the top tee, the twelfth the column separator.
PRIVATE cDump
LOCAL aN := {"NAME", "QTY", "OK"}, aT := {"C", "N", "L"}, aL := {6, 7, 1}, aD := {0, 2, 0}
LOCAL aC := {"NAME", "QTY"}, aH := {"Part;name", "Qty"}, aF := {"end", "sum"}
LOCAL aC2 := {"NAME", "OK"}, aH2 := {"N", "K"}
CREATE parts FIELDS aN, aT, aL, aD
USE parts
APPEND BLANK
REPLACE NAME WITH "bolt", QTY WITH 1234.5, OK WITH .T.
APPEND BLANK
REPLACE NAME WITH "nut", QTY WITH 7, OK WITH .F.
APPEND BLANK
REPLACE NAME WITH "washer", QTY WITH -3.25
GO 2
SETCOLOR("W/N,N/W,,,GR/N")
DBEDIT()
CLEAR
? "1: recno", LTRIM(STR(RECNO())), "lastkey", LTRIM(STR(LASTKEY()))
GO TOP
DBEDIT(2, 4, 10, 40, aC, , , aH, , , , aF, , , "S", "W/N,N/W,R/N,GR/N")
CLEAR
GO TOP
DBEDIT(2, 4, 10, 40, aC, , , aH, , , , aF, , , "D", "W/N,N/W,R/N,GR/N")
CLEAR
GO TOP
DBEDIT(1, 1, 7, 30, aC2, , , aH2, , , , , , , "+-+|+-+|.*^!")
CLEAR
cDump := Glyphs(MEMOREAD("screen.txt"))
PrintSnap(cDump, 0, 0, 5)
PrintSnap(cDump, 1, 0, 5)
PrintSnap(cDump, 2, 2, 10)
PrintSnap(cDump, 3, 2, 10)
PrintSnap(cDump, 4, 1, 7)
RETURN

* Snapshot n: its screen rows nFrom to nTo, then their attributes up to column 39.
PROCEDURE PrintSnap(c, n, nFrom, nTo)
LOCAL j
? NthLine(c, n * 52 + 1)
FOR j := nFrom TO nTo
   ? TRIM(NthLine(c, n * 52 + 2 + j))
NEXT
FOR j := nFrom TO nTo
   ? LEFT(NthLine(c, n * 52 + 28 + j), 80)
NEXT
RETURN

* The dump is UTF-8: its line characters go back to their code page bytes.
FUNCTION Glyphs(c)
LOCAL aOff := {0, 2, 12, 16, 20, 24, 28, 36, 44, 52, 60, 80, 81, 84, 87, 90, 93, 94, 95, 96, ;
               97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108}
LOCAL aByte := {196, 179, 218, 191, 192, 217, 195, 180, 194, 193, 197, 205, 186, 201, 187, 200, ;
                188, 198, 199, 204, 181, 182, 185, 209, 210, 203, 207, 208, 202, 216, 215, 206}
LOCAL i
FOR i := 1 TO LEN(aOff)
   c := STRTRAN(c, CHR(226) + CHR(IF(aOff[i] < 64, 148, 149)) + CHR(128 + aOff[i] % 64), CHR(aByte[i]))
NEXT
RETURN c

FUNCTION NthLine(c, n)
LOCAL k
FOR k := 2 TO n
   c := SUBSTR(c, AT(CHR(10), c) + 1)
NEXT
RETURN LEFT(c, AT(CHR(10), c) - 1)
