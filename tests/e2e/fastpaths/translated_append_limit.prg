* A text grown by appends in the translated step up to the longest text: the append that
* would reach it is the operator's error 109, with the text as it was.
LOCAL t, i
t := REPLICATE("x", 62500)
FOR i := 1 TO 4
   t := t + t
NEXT
t := t + REPLICATE("y", 23990)
FOR i := 1 TO 20
   t := t + CHR(65 + i % 26)
   ?? LEN(t), ""
NEXT
