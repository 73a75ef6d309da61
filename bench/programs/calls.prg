* Procedure calls: recursive Fibonacci, Fib(25) five times (1.2 million calls).
LOCAL k, r
FOR k := 1 TO 5
   r := Fib(25)
NEXT
? r

FUNCTION Fib(n)
IF n < 2
   RETURN n
ENDIF
RETURN Fib(n - 1) + Fib(n - 2)
