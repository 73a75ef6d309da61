* The sign in a numeric GET under 9,999.99: "-" after the point puts the sign before the
* first digit and "+" takes it away again; "-" while the integer part fills every digit
* position finds no room for the sign and is refused with the bell, as a digit is.
LOCAL n1 := 0, n2 := 0, n3 := 0
SET BELL ON
@ 3, 2 SAY "n1" GET n1 PICTURE "9,999.99"
@ 4, 2 SAY "n2" GET n2 PICTURE "9,999.99"
@ 5, 2 SAY "n3" GET n3 PICTURE "9,999.99"
READ
? n1, n2, n3
