* Texts: 200,000 one-character appends to a text, then a SUBSTR scan over it.
LOCAL t, i, n
t := ""
FOR i := 1 TO 200000
   t := t + CHR(65 + i % 26)
NEXT
n := 0
FOR i := 1 TO LEN(t)
   IF SUBSTR(t, i, 1) == "A"
      n := n + 1
   ENDIF
NEXT
? LEN(t), n
