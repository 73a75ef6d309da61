* The field editor through READ: one row per case, the picture, the start value, the
* value stored and the text the field shows afterwards. The keys of every case follow
* one another in editor_table.keys.
SET SCOREBOARD OFF
SET DATE BRITISH
PRIVATE pics, vals
pics := { "@!", "(99) 999-999", "(99) 999-999", "9,999.99", "9,999.99", "9,999.99", "999", "@K", "@K", "", "", "Y", "@S5", "@P", "", "99999", "", "!!!" }
vals := { "abcdef", "(12) 345-678", "(12) 345-678", 0, 0, 0, 0, "hello", "hello", .T., .F., .T., SPACE(20), SPACE(8), CTOD("01/01/99"), 42, "one two three", "abc" }
PRIVATE v
LOCAL i, pic
LOCAL kinds := "CCCNNNNCCLLLCCDNCC"
FOR i := 1 TO LEN(pics)
   pic := pics[i]
   v := vals[i]
   @ 0, 0 CLEAR TO 0, 79
   @ 0, 0 GET v PICTURE pic
   READ
   @ i + 1, 0 SAY STR(i, 2) + " " + Shown(v, SUBSTR(kinds, i, 1)) + " |" + RTRIM(Cells(0, 0, 20)) + "|"
NEXT
@ 0, 0 CLEAR TO 0, 79

FUNCTION Shown(v, t)
DO CASE
CASE t == "C"
   RETURN "[" + v + "]"
CASE t == "N"
   RETURN LTRIM(STR(v, 12, 2))
CASE t == "D"
   RETURN DTOC(v)
ENDCASE
RETURN IF(v, ".T.", ".F.")

FUNCTION Cells(r, c, n)
LOCAL s := SAVESCREEN(r, c, r, c + n - 1), t := "", k
FOR k := 1 TO n
   t := t + SUBSTR(s, k * 4 - 3, 1)
NEXT
RETURN t
