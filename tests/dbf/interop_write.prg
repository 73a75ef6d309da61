* Writes the table that the independent readers check: every field kind, a deleted
* record, and memos of one and of several blocks.
LOCAL aN := {"NAME", "AMOUNT", "BORN", "OK", "NOTES"}
LOCAL aT := {"C", "N", "D", "L", "M"}
LOCAL aL := {10, 9, 8, 1, 10}
LOCAL aD := {0, 2, 0, 0, 0}
CREATE cust FIELDS aN, aT, aL, aD
USE cust
APPEND BLANK
REPLACE NAME WITH "Smith", AMOUNT WITH 12.5, BORN WITH CTOD("24-12-1999"), OK WITH .T., NOTES WITH "short memo"
APPEND BLANK
REPLACE NAME WITH "Jones", AMOUNT WITH -3, OK WITH .F., NOTES WITH REPLICATE("x", 1500)
DELETE
APPEND BLANK
REPLACE NAME WITH "Brown", NOTES WITH "third"
GO 1
REPLACE NOTES WITH "short memo, now longer than it was"
CLOSE ALL
