* ERRORLEVEL(n) returns the code in force before it and sets n; ERRORLEVEL() leaves it.
* A program that ends without a numeric result ends with that code as its status; the
* code keeps 16 bits, the status its low 8.
? ERRORLEVEL(3)
? ERRORLEVEL()
? ERRORLEVEL(300)
? ERRORLEVEL()
? ERRORLEVEL(7)
? ERRORLEVEL()
