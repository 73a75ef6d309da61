* To Line at the one statement of a loop whose passes run by themselves (a double updated):
x := 0.5
FOR i := 1 TO 3
   x := x + i
NEXT
? "done", x
