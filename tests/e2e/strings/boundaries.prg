* SUBSTR, AT, RAT, STUFF, LEFT and PAD over every start position around a short text,
* one loop a line.
? "substr"
FOR i := -7 TO 7
   ?? "[" + SUBSTR("abcdef", i, 2) + "]"
NEXT
? "at"
FOR i := 0 TO 7
   ?? STR(AT("b", "abcabc", i), 2)
NEXT
? "rat"
FOR i := 0 TO 7
   ?? STR(RAT("bc", "abcabc", i), 2)
NEXT
? "stuff"
FOR i := 0 TO 5
   ?? "[" + STUFF("abc", i, 1, "X") + "]"
NEXT
? "left"
FOR i := 0 TO 4
   ?? "[" + LEFT("abc", i) + "]" + "[" + RIGHT("abc", i) + "]"
NEXT
? "pad"
FOR i := 0 TO 4
   ?? "[" + PAD("abc", i, "-") + "]"
NEXT
