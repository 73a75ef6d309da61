* An element stored at index 0 from a name's value, after the same store at 1 to 3: the
* error of an element store.
DECLARE a[3]
FOR i := 3 TO 0 STEP -1
   a[i] := i
NEXT
