* ACCEPT and INPUT: a fresh variable of 254 characters, the default pictures of numbers
* and logicals, Esc, INPUT running what was typed, a program's own PIC4 left alone.
SET SCOREBOARD OFF
SET DECIMALS TO 2
PRIVATE PIC4, n, l, s, v
PIC4 := "mine"
ACCEPT "Name:" TO x
@ 10, 0 SAY "1 " + STR(LEN(x), 3) + " [" + RTRIM(x) + "]"
@ 0, 0 SAY ""
n := 5
ACCEPT "Num:" TO n
@ 11, 0 SAY "2 " + STR(n, 8, 2) + " " + PIC4
@ 0, 0 SAY ""
l := .T.
ACCEPT "Log:" TO l
@ 12, 0 SAY "3 " + IF(l, "T", "F")
@ 0, 0 SAY ""
s := "keep"
ACCEPT TO s
@ 13, 0 SAY "4 [" + s + "]"
@ 0, 0 SAY ""
v := 1
INPUT "Expr:" TO v
@ 14, 0 SAY "5 " + STR(v, 4)
@ 0, 0 SAY ""
INPUT "Expr:" TO v
@ 15, 0 SAY "6 " + STR(v, 4)
@ 0, 0 SAY ""
s := "ab"
ACCEPT TO s
@ 16, 0 SAY "7 [" + s + "]"
@ 0, 0 SAY ""
INPUT "Expr:" TO v
