* GETs shown at registration: the display colour, delimiters, @$, the SAY beside a GET,
* and the attributes of the cells they take.
n := 12.5
c := "hello     "
d := CTOD("01-02-03")
l := .T.
SET COLOR TO "W/N,N/W,,,GR+/B"
@ 1, 0 SAY "Name" GET c PICTURE "@!"
@ 2, 0 GET n PICTURE "9,999.99"
SET DELIMITERS ON
@ 3, 0 GET d
@ 4, 0 GET l COLOR "R/G,B/W"
@ 5, 0 GET n PICTURE "@$ 999.99"
SET DELIMITERS TO "[]"
@ 6, 0 GET c PICTURE "@S4"
SET DELIMITERS OFF
@ 7, 0 GET n PICTURE "@Z 999"
z := 0
@ 7, 10 GET z PICTURE "@Z 999"
@ 10, 0 SAY ""
FOR r := 1 TO 7
   ? STR(r, 1) + ":" + Attrs(r, 12)
NEXT
? "[" + READVAR() + "]", UPDATED(), READEXIT(), READINSERT(), EDITING()
x := READEXIT(.T.)
? x, READEXIT()
x := READINSERT(.T.)
? x, READINSERT()

FUNCTION Attrs(r, n)
LOCAL s := SAVESCREEN(r, 0, r, n - 1), t := "", i
FOR i := 1 TO n
   t := t + " " + LTRIM(STR(ASC(SUBSTR(s, i * 4 - 1, 1))))
NEXT
RETURN t
