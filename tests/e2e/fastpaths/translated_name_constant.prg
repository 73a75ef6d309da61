* A name compared with a number constant, and a name and a number constant taken by an
* operator, as the translated steps take them straight: integers, doubles, the ends of the
* 16-bit integers, every relation and operator, a name rebound by a call inside the loop;
* a name holding a logical is the general loop's and compares with its error.
LOCAL aV := {0, 1, 2, 1.5, -3, 65535, 65536, 40000.5, -0.5}
FOR i := 1 TO LEN(aV)
   v := aV[i]
   s := ""
   IF v < 2
      s := s + "<"
   ENDIF
   IF v <= 2
      s := s + "<="
   ENDIF
   IF v = 2
      s := s + "="
   ENDIF
   IF v == 1.5
      s := s + "=="
   ENDIF
   IF v > 1
      s := s + ">"
   ENDIF
   IF v >= 65535
      s := s + ">="
   ENDIF
   IF v # 0
      s := s + "#"
   ENDIF
   ? v, s, Pass(v - 1), Pass(v + 65535), Pass(v * 2), Pass(v / 4), Pass(v * 0.5), Pass(v - 1.5)
NEXT
? Down(5)
v := .T.
IF v < 2
   ? "never"
ENDIF

FUNCTION Pass(x)
RETURN x

FUNCTION Down(v)
IF v < 1
   RETURN 0
ENDIF
RETURN v + Down(v - 1) * 10
