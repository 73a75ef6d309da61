* The same call and RETURN sites met again and again with values of other kinds: a number,
* a text, a logical, a date, an array and a value that fails, in turn, through one site each.
LOCAL k, r
a := {5}
FOR k := 1 TO 12
   r := Pick(Arg(k))
   ?? " " + r
NEXT
?
FOR k := 1 TO 6
   ?? " " + Give(k)
NEXT
?
? "bad", Pick(Arg(13)) + 1

FUNCTION Arg(k)
DO CASE
CASE k % 6 == 1
   RETURN k
CASE k % 6 == 2
   RETURN "t" + STR(k, 2)
CASE k % 6 == 3
   RETURN k > 3
CASE k % 6 == 4
   RETURN CTOD("01/01/01") + k
CASE k % 6 == 5
   RETURN a
ENDCASE
RETURN k * 1.5

FUNCTION Pick(v)
IF TYPE("v") == "A"
   RETURN "A" + STR(LEN(v), 1)
ENDIF
RETURN TYPE("v") + IF(TYPE("v") == "N", STR(v, 5, 1), "")

FUNCTION Give(k)
LOCAL v := Arg(k)
RETURN Pick(v)
