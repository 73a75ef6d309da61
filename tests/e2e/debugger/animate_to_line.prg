* F7 during Animate ends Animate (as every key does); the stop began with Step Into, so the
* program stops again at its next line, and the To-Line mark stays set for the next pass.
FOR i := 1 TO 2
   x := i
NEXT
? "x is", x
