* = and == of texts in the translated compare: each pair under SET EXACT OFF and ON, with
* trailing blanks, the empty text on either side, a prefix, texts that differ in a byte,
* and the compare of SUBSTR's one-byte result with a constant. The last compare is of a text
* with a number: the operator's type conflict.
LOCAL k, e, hits, s
DECLARE l[9], r[9]
l[1] := "abc"
r[1] := "abc"
l[2] := "abc"
r[2] := "ab"
l[3] := "ab"
r[3] := "abc"
l[4] := "abc  "
r[4] := "abc"
l[5] := "abc"
r[5] := "abc  "
l[6] := ""
r[6] := "abc"
l[7] := "abc"
r[7] := ""
l[8] := "abd"
r[8] := "abc"
l[9] := "ab" + CHR(0)
r[9] := "ab"
FOR e := 1 TO 2
   IF e = 1
      SET EXACT OFF
   ELSE
      SET EXACT ON
   ENDIF
   ? IIF(e = 1, "off", "on ")
   FOR k := 1 TO 9
      s := ""
      IF l[k] = r[k]
         s := s + "="
      ELSE
         s := s + "."
      ENDIF
      IF l[k] == r[k]
         s := s + "=="
      ELSE
         s := s + ".."
      ENDIF
      IF l[k] < r[k]
         s := s + "<"
      ENDIF
      IF l[k] > r[k]
         s := s + ">"
      ENDIF
      ?? "", s
   NEXT
NEXT
SET EXACT OFF
s := "banana"
hits := 0
FOR k := 1 TO LEN(s)
   IF SUBSTR(s, k, 1) == "a"
      hits := hits + 1
   ENDIF
   IF SUBSTR(s, k) = "an"
      hits := hits + 10
   ENDIF
NEXT
? "hits", hits
s := "x"
FOR k := 1 TO 2
   IF s == 1
      ? "never"
   ENDIF
NEXT
