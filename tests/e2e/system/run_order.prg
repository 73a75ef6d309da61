* What RUN's command writes comes after the rows the program showed before it, in a
* headless run too, and the rows are not written twice.
? "before one"
? "before two"
RUN echo from the shell
? "after"
?? " and more"
RUN echo again
FOR i := 1 TO 30
   ? "row", i
NEXT
