* The alternate file, the printer channel and the device file, each shown byte by byte
* (control bytes as <n>) once it is closed.
SET ALTERNATE TO alt
SET ALTERNATE ON
? "one", "two"
?? "x"
?? "y" COLUMN 2
SET CONSOLE OFF
? "not in the alternate file"
SET CONSOLE ON
SET ALTERNATE OFF
? "not either"
SET ALTERNATE TO
? "alt.txt", Shown("ALT.TXT"), SET("ALTERNATE TO")
SET ALTERNATE TO alt ADDITIVE
SET ALTERNATE ON
? "more"
CLOSE ALTERNATE
? "appended", Shown("ALT.TXT")
SET ALTERNATE TO fresh ADDITIVE
CLOSE ALTERNATE
? "additive creates", FILE("FRESH.TXT")

SET PRINTER TO out
? "printer", SET("PRINTER")
SET PRINT ON
? "p1"
?? "p2"
SET PRINT OFF
TRANSLATE "A" TO "XY"
SET DEVICE TO PRINTER
SET MARGIN TO 10
@ 2, 5 SAY "ABA"
SET DEVICE TO SCREEN
? "after say", PROW(), PCOL()
SET DEVICE TO PRINTER
@ 1, 0 SAY "a"
SET DEVICE TO SCREEN
EJECT 3
? "after eject", PROW(), PCOL()
SET MARGIN TO 0
LPRINT "LA", 1
LPRINT "cols" COLUMN 4
? "after lprint", PROW(), PCOL()
PROW(255)
LPRINT "wrap"
? "after 255", PROW()
SETPRC(0, 0)
TRANSLATE "A" TO ""
LPRINT "A"
SET DEVICE TO FILE dev.txt
@ 1, 1 SAY "AAA" PICTURE "@!"
SET DEVICE TO SCREEN
SET PRINTER TO other
? "out.prn", Shown("OUT.PRN")
SET DEVICE TO FILE other.txt
? "dev.txt", Shown("dev.txt")

FUNCTION Shown(cFile)
LOCAL c := MEMOREAD(cFile), s := "", i, b
FOR i := 1 TO LEN(c)
  b := ASC(SUBSTR(c, i, 1))
  s := s + IIF(b < 32, "<" + LTRIM(STR(b)) + ">", CHR(b))
NEXT
RETURN s
