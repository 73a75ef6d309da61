* The debugger's windows at the stops of a run under -d: a breakpoint set with Goto Line
* and F9, the To-Line mark, a search, a watch and a watch point, the status panel with a
* switch changed, and the SETS window; the dump of each stop is printed at the end.
x = 0
FOR i = 1 TO 3
   x = x + i
NEXT
y = "found me"
s = "long text"
SET CURRENCY TO "EUR"
FOR i = 1 TO 6
   s = IIF(i > 2, "ab", s)
NEXT
? "x", x, y, s, SET("CENTURY")
PrintDump(MEMOREAD("screen.txt"))
RETURN

PROCEDURE PrintDump(c)
* Each dump: its text rows with every character beyond ASCII as "#", and of its attribute
* rows the first four cells (the frame and three characters).
LOCAL line, k, r, j, b, attrs := .F.
DO WHILE LEN(c) > 0
   k := AT(CHR(10), c)
   IF k == 0
      k := LEN(c) + 1
   ENDIF
   line := LEFT(c, k - 1)
   c := SUBSTR(c, k + 1)
   IF LEFT(line, 4) == "--- "
      attrs := "attributes" $ line
      ? line
      LOOP
   ENDIF
   IF attrs
      ? LEFT(line, 8)
      LOOP
   ENDIF
   r := ""
   FOR j := 1 TO LEN(line)
      b := ASC(SUBSTR(line, j, 1))
      IF b < 128
         r := r + SUBSTR(line, j, 1)
      ELSEIF b >= 192
         r := r + "#"
      ENDIF
   NEXT
   ? TRIM(r)
ENDDO
RETURN
