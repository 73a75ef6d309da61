* A mix of string functions, dates and code blocks, as report programs use them.
LOCAL i, d, s, b, total, w
d := CTOD("01/01/90")
b := {|x, y| x + y * 2}
total := 0
w := ""
FOR i := 1 TO 300000
   s := UPPER(LTRIM(STR(i % 1000, 6))) + "-" + DTOS(d + i % 400)
   IF AT("-19", s) > 0
      total := EVAL(b, total, LEN(TRIM(s)))
   ENDIF
   w := LEFT(SUBSTR(s, 2) + RIGHT(s, 3), 8)
NEXT
? total, w
