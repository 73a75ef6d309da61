* Variables made and read through macros between fast statements: a name that a macro
* creates is found by the next statement that reads it.
FOR i := 1 TO 3
   vn := "V" + LTRIM(STR(i))
   &vn := i * 5
NEXT
total := 0
FOR i := 1 TO 3
   vn := "V" + LTRIM(STR(i))
   total := total + &vn
NEXT
? "total", total, V1, V2, V3
x := V3 + V2
? "x", x
STORE 4 TO w
w := w * w
? "w", w
