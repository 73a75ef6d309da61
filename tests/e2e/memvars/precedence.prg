* SET PRECEDENCE: with FIELDS (the start value) a plain name is the selected table's
* field when it has one; with VARIABLES the variable comes first. M-> and alias->
* always choose, a name the table lacks is the variable, an assignment goes to the
* variable, and GET edits what the name reads. Index keys are fields either way.
LOCAL aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {8, 3}, aD := {0, 0}
CREATE cust FIELDS aN, aT, aL, aD
USE cust
APPEND BLANK
REPLACE NAME WITH "zeta", QTY WITH 5
APPEND BLANK
REPLACE NAME WITH "alpha", QTY WITH 7
GO 1
PRIVATE NAME, ONLYVAR, n, b
NAME := "memvar"
ONLYVAR := "onlyvar"
n := "NAME"
b := {|| NAME}
? SET("PRECEDENCE"), NAME, M->NAME, cust->NAME, &n, EVAL(b), TYPE("NAME"), ONLYVAR
? NAME + "!", LEN(NAME), UPPER(NAME), QTY + 1
SET PRECEDENCE TO VARIABLES
? SET("PRECEDENCE"), NAME, M->NAME, cust->NAME, &n, EVAL(b), TYPE("NAME"), ONLYVAR
INDEX ON NAME TO byname
GO TOP
? "index:", RECNO(), cust->NAME
SET INDEX TO
SET PRECEDENCE TO FIELDS
SELECT 2
? "no table:", NAME, &n, EVAL(b)
SELECT 1
GO 1
NAME := "assigned"
? NAME, M->NAME
@ 20, 2 GET NAME
READ
? "get (fields):", cust->NAME, M->NAME
SET PRECEDENCE TO VARIABLES
@ 22, 2 GET NAME
READ
? "get (variables):", cust->NAME, M->NAME
