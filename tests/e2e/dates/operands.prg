* Dates held in variables as operands of + and -: a LOCAL, a PRIVATE, a PUBLIC and an array
* element, counted forwards and backwards, across month and year ends and a leap day, the
* difference of two, the empty date, and a date field that shadows a PRIVATE date of the same
* name while fields come first (the field's date is taken, the variable's once variables
* come first). A date added to a text is the type error of its line.
LOCAL dL, aD, i
LOCAL aN := {"BORN"}, aT := {"D"}, aL := {8}, aC := {0}
PRIVATE BORN, dP
PUBLIC dG
SET DATE ANSI
SET CENTURY ON
dL := CTOD("2000.02.27")
aD := {CTOD("1999.12.31")}
BORN := CTOD("2024.02.28")
dP := CTOD("1900.03.01")
dG := CTOD("2023.12.31")
? dL + 1, dL + 2, dL + 3, dL - 58
? aD[1] + 1, aD[1] - 365, aD[1] + 366
? BORN + 1, BORN + 2, BORN - 59, dP - 1, dG + 1, dG - dL
FOR i := 1 TO 3
   ? i, dL + i * 100, BORN - i * 400
NEXT
dL := CTOD("")
? "[" + DTOC(dL + 1) + "]", EMPTY(dL + 1)
CREATE dop FIELDS aN, aT, aL, aC
USE dop
APPEND BLANK
REPLACE BORN WITH CTOD("1980.06.30")
? BORN + 1, M->BORN + 1
SET PRECEDENCE TO VARIABLES
? BORN + 1
SET PRECEDENCE TO FIELDS
USE
? BORN + 1
? dG + "x"
