* Element stores of a name or a number with an operator (a[i] := x op y) in loops: every
* operator on integers, on doubles and past the 16-bit integers, a constant on either side,
* a LOCAL and a memvar index, elements that held texts and a logical, the array declared
* again with another size while the loop runs, and SET PRECEDENCE TO FIELDS with the
* selected table holding a field of an operand's name.
LOCAL i, k, w, aN := {"R"}, aT := {"N"}, aL := {5}, aD := {0}
DECLARE a[4]
k := 3
w := 2.5
big := 40000
FOR i := 1 TO 4
   a[i] := i + k
NEXT
? "i + k", a[1], a[2], a[3], a[4]
FOR i := 1 TO 4
   a[i] := i - k
NEXT
? "i - k", a[1], a[2], a[3], a[4]
FOR i := 1 TO 4
   a[i] := i * w
NEXT
? "i * w", a[1], a[2], a[3], a[4]
FOR i := 1 TO 4
   a[i] := k / i
NEXT
? "k / i", a[1], a[2], a[3], a[4]
FOR i := 1 TO 4
   a[i] := big + i
NEXT
? "big + i", a[1], a[4]
FOR i := 1 TO 4
   a[i] := 2 * big
NEXT
? "2 * big", a[1], a[4]
FOR i := 1 TO 4
   a[i] := i ^ k
NEXT
? "i ^ k", a[1], a[4]
FOR j := 1 TO 4
   a[j] := j * 2
NEXT
? "j * 2", a[1], a[2], a[3], a[4]
a[2] := "two"
a[3] := REPLICATE("x", 100)
a[4] := .T.
FOR i := 1 TO 4
   a[i] := i + 1
NEXT
? "over kinds", a[1], a[2], a[3], a[4]
FOR i := 1 TO 6
   IF i == 3
      DECLARE a[6]
   ENDIF
   a[i] := i + k
NEXT
? "declared again", LEN(a), a[1], a[3], a[6]
r := 100
CREATE nums FIELDS aN, aT, aL, aD
USE nums
APPEND BLANK
REPLACE R WITH 7
SET PRECEDENCE TO FIELDS
FOR i := 1 TO 2
   a[i] := i + r
NEXT
? "field first", a[1], a[2]
SET PRECEDENCE TO VARIABLES
FOR i := 1 TO 2
   a[i] := i + r
NEXT
? "variable first", a[1], a[2]
USE
