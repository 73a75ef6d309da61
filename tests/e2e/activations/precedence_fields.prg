* SET PRECEDENCE TO FIELDS with the selected table holding a field of a parameter's name: a
* plain read of the name in the recursion is the field, M-> is the parameter; with the
* variables first the recursion runs on its parameters. Closing the table gives the names
* back to the variables.
LOCAL aN := {"N"}, aT := {"N"}, aL := {3}, aD := {0}
CREATE nums FIELDS aN, aT, aL, aD
USE nums
APPEND BLANK
REPLACE N WITH 1
? "fields", Fib(10), MFib(10)
SET PRECEDENCE TO VARIABLES
? "variables", Fib(10), MFib(10)
SET PRECEDENCE TO FIELDS
REPLACE N WITH 5
? "field 5", MFib(6)
USE
? "closed", Fib(10)

FUNCTION Fib(n)
IF n < 2
   RETURN n
ENDIF
RETURN Fib(n - 1) + Fib(n - 2)

FUNCTION MFib(n)
IF M->n < 2
   RETURN M->n
ENDIF
RETURN MFib(M->n - 1) + MFib(M->n - 2) + n * 0
