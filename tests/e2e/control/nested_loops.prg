* Nested loops with EXIT and LOOP: EXIT leaves only the innermost loop, LOOP goes back
* to its loop's top (the increment of FOR, the condition of DO WHILE, the first
* statement of DO ... WHILE without testing), EXIT inside IF inside a loop leaves it.
FOR i = 1 TO 3
   FOR j = 1 TO 3
      IF j == 2
         LOOP
      ENDIF
      IF i == 2
         EXIT
      ENDIF
      ? "i j", i, j
   NEXT
   ? "inner done", i, j
NEXT
? "outer done", i
k = 0
DO WHILE .T.
   k = k + 1
   IF k < 3
      LOOP
   ENDIF
   IF k > 4
      EXIT
   ENDIF
   ? "while", k
ENDDO
? "left at", k
m = 0
DO
   m = m + 1
   IF m < 3
      LOOP
   ENDIF
   ? "do at", m
WHILE .F.
n = 0
DO LOOP
   n = n + 1
   DO CASE
   CASE n == 2
      LOOP
   CASE n > 3
      EXIT
   ENDCASE
   ? "loop", n
ENDLOOP
? "loop left at", n
c = 0
DO WHILE c < 10
   c = c + 1
   DO WHILE .T.
      EXIT
   ENDDO
   IF c == 2
      EXIT
   ENDIF
END
? "count", c
