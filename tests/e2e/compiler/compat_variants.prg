* The compatibility variants of built-ins, and commands with long field lists and a
* scope, compile into modules that load and run.
LOCAL aN := {"A", "B", "C", "D", "E"}
LOCAL aT := {"C", "C", "C", "C", "C"}
LOCAL aL := {2, 2, 2, 2, 2}
LOCAL aD := {0, 0, 0, 0, 0}
LOCAL dt, i
SET DATE ANSI
dt := CTOD("90.01.15")
? CMONTH_(dt), CDOW_(dt)
? _TYPE_("1+"), _TYPE_("1+2")
CREATE src FIELDS aN, aT, aL, aD
USE src
FOR i := 1 TO 3
   APPEND BLANK
   REPLACE A WITH "a" + LTRIM(STR(i)), B WITH "b" + LTRIM(STR(i)), C WITH "c", D WITH "d", E WITH "e"
NEXT
GO 2
COPY TO four FIELDS A, B, C, D NEXT 1
USE four
? RECCOUNT(), FCOUNT(), A, D
APPEND FROM src FIELDS A, B, C, D NEXT 2
? RECCOUNT()
LIST
USE
? FOO_(1)
