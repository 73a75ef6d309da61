* A store with an operator into an element of a name that holds no array: the error of an
* element store, raised where the instructions raise it.
LOCAL i, k
k := 2
y := 5
FOR i := 1 TO 3
   y[i] := i + k
NEXT
