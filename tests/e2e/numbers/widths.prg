* STR and STRZERO over every width around the room a number needs, ROUND of the halves
* on both sides of zero, and a counting loop across the 16-bit integer limit.
? "str"
FOR w := 0 TO 8
   ?? "[" + STR(-12.5, w, 1) + "]"
NEXT
? "strzero"
FOR w := 4 TO 8
   ?? "[" + STRZERO(-12.5, w, 1) + "]"
NEXT
? "str int"
FOR w := 1 TO 6
   ?? "[" + STR(1234, w) + "]"
NEXT
? "str dec"
FOR d := 0 TO 4
   ?? "[" + STR(3.14159, 8, d) + "]"
NEXT
? "round"
FOR i := -3 TO 3
   ?? STR(ROUND(i + 0.5, 0), 3)
NEXT
? "round dec"
FOR d := 0 TO 3
   ?? " " + LTRIM(STR(ROUND(2.125, d), 8, 4))
NEXT
? "limit"
FOR i := 65533 TO 65537
   ?? STR(i, 6)
NEXT
? "step"
FOR i := 10 TO 1 STEP -3
   ?? STR(i, 3)
NEXT
