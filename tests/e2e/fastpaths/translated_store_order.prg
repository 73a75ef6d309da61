* A store into an element whose index is no integer, of a value read from an element of a
* name that is no array: the index's error comes first, as the instructions raise it.
DECLARE x[3]
y := 5
k := "a"
FOR i := 1 TO 2
   x[k] := i + y[1]
NEXT
