* One-index elements read and stored in the translated steps while the array changes under
* them: grown and shrunk (AREDIM) inside the loop, rows inserted (AINS) and deleted (ADEL),
* the variable declared again with two dimensions, whose a[i] is then a row: adding it is
* the operator's error.
LOCAL i, s
DECLARE a[4]
s := 0
FOR i := 1 TO 8
   IF i = 3
      AREDIM(a, 8)
   ENDIF
   a[i] := i * 10
   s := s + a[i]
NEXT
? "grown", s, LEN(a)
FOR i := 1 TO 8
   IF i = 5
      AREDIM(a, 5)
   ENDIF
   IF i <= LEN(a)
      s := s - a[i]
   ENDIF
NEXT
? "shrunk", s, LEN(a)
FOR i := 1 TO 5
   a[i] := i
NEXT
FOR i := 1 TO 3
   AINS(a, 1)
   a[1] := 100 * i
   s := a[1] + a[2]
   ?? s
NEXT
?
FOR i := 1 TO 3
   ADEL(a, 1)
   s := a[1] + a[2]
   ?? s
NEXT
?
FOR i := 1 TO 5
   ?? a[i]
NEXT
?
s := 0
FOR i := 1 TO 3
   IF i = 2
      DECLARE a[3, 2]
   ENDIF
   s := s + a[i]
NEXT
