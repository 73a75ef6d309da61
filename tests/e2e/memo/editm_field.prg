* EDIT MEMO on a memo field stores into the field through REPLACE's path (on a shared table
* the record is locked first) and makes no memory variable of the field's name; Esc leaves
* the field as it was. The texts read back through the field, after a new USE, and through
* an outside reader of the table (tests/dbf/editmemo.sh runs this case too).
LOCAL aN := {"NAME", "NOTES"}, aT := {"C", "M"}, aL := {8, 10}, aD := {0, 0}, cSaved, cEscaped
SET SCOREBOARD OFF
CREATE cust FIELDS aN, aT, aL, aD
USE cust
APPEND BLANK
REPLACE NAME WITH "ann", NOTES WITH "pays late"
APPEND BLANK
REPLACE NAME WITH "bob", NOTES WITH "pays early"
USE
USE cust SHARED
GO 1
EDIT MEMO NOTES WINDOW 2, 2, 8, 40
cSaved := CUST->NOTES + " | a variable NOTES: " + TYPE("M->NOTES")
GO 2
EDIT MEMO NOTES WINDOW 2, 2, 8, 40
cEscaped := CUST->NOTES + " | a variable NOTES: " + TYPE("M->NOTES")
USE
USE cust
CLEAR
? "saved:", cSaved
? "escaped:", cEscaped
? "read back:", NOTES
SKIP
? "read back:", NOTES
USE
