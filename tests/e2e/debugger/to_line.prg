* To Line at a line in a loop stops there on the next pass only: the mark is cleared by
* the stop it causes (a third stop would find no key and end the run).
FOR i := 1 TO 3
   x := i
NEXT
? "done", x
