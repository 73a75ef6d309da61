* The sign in a numeric GET under 9,999.99: "-" after the point puts the sign before the
* first digit and "+" takes it away again. When the digits fill every integer position the
* sign takes the column just before the field, which a SAY ... GET leaves blank (n3, n4,
* n5, and n6's value shown from the start; n9's sign goes again when digits replace its
* value); where that column is not free (a GET at column 0, or SET DELIMITERS' mark
* before the field) "-" finds no room and is refused with the bell, as a digit that does
* not fit is, and the number stays positive.
LOCAL n1 := 0, n2 := 0, n3 := 0, n4 := 0, n5 := 0, n6 := -5678, n7 := 0, n8 := 0, n9 := -5678
SET BELL ON
@ 3, 2 SAY "n1" GET n1 PICTURE "9,999.99"
@ 4, 2 SAY "n2" GET n2 PICTURE "9,999.99"
@ 5, 2 SAY "n3" GET n3 PICTURE "9,999.99"
@ 6, 2 SAY "n4" GET n4 PICTURE "9,999.99"
@ 7, 2 SAY "n5" GET n5 PICTURE "9999"
@ 8, 2 SAY "n6" GET n6 PICTURE "9,999.99"
@ 8, 20 SAY "n9" GET n9 PICTURE "9,999.99"
@ 9, 0 GET n7 PICTURE "9,999.99"
SET DELIMITERS ON
@ 10, 2 SAY "n8" GET n8 PICTURE "9,999.99"
READ
? n1, n2, n3, n4
? n5, n6, n7, n8
? n9
