* Storing an element past the end: the error of an element store, after its value was
* computed.
DECLARE a[3]
FOR i := 1 TO 4
   a[i] := i + 1
NEXT
