* The remainder in the statements the translated form takes in one step (t := a % b,
* t := t % b, a % b inside a larger expression, in a comparison) with whole numbers,
* negative numbers, fractions, the integers' edge and a zero divisor, and then with a
* value that is no number: each gives what the general path gives.
n := 0
sum := 0
FOR i := 1 TO 20
   n := i % 7
   sum := sum + n
NEXT
? "whole", n, sum
t := 100
FOR i := 1 TO 3
   t := t % (10 - i)
NEXT
? "update", t
c := 0
FOR i := 1 TO 30
   IF i % 3 == 0
      c := c + 1
   ENDIF
NEXT
? "compare", c
? "signs", -7 % 3, 7 % -3, -7 % -3, 0 % 5
a := 7.5
b := 2
? "fractions", a % b, 10 % 2.5, 65535 % 2, 65536 % 7
z := 0
? "zero divisor", 5 % z
x := 0
FOR i := 1 TO 4
   IF i = 3
      x := "a"
   ENDIF
   y := x % 2
NEXT
