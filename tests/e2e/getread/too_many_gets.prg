* A 256th GET is error 32 "too many GETs".
PRIVATE v, i
v := "x"
FOR i := 1 TO 256
   @ 1, 0 GET v
NEXT
