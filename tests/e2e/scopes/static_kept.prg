* A STATIC keeps its value across calls and its initial value runs only once; two
* procedures with STATICs of the same name each have their own.
FOR i = 1 TO 3
   ? "a", counter_a(), "b", counter_b()
NEXT
? "a again", counter_a()
? "n in main", TYPE("n")

FUNCTION counter_a
STATIC n := 0
n := n + 1
RETURN n

FUNCTION counter_b
STATIC n := 100
n := n + 10
RETURN n
