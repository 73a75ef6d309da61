* Writes the table that the independent readers check: every field kind, a deleted
* record, memos of one and of several blocks, and memos that fill their blocks to the last
* byte but one, followed by other memos (new, and rewritten in place).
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
APPEND BLANK
REPLACE NAME WITH "Grey", NOTES WITH REPLICATE("a", 511)
APPEND BLANK
REPLACE NAME WITH "Black", NOTES WITH REPLICATE("b", 1023)
APPEND BLANK
REPLACE NAME WITH "Green", NOTES WITH REPLICATE("g", 600)
APPEND BLANK
REPLACE NAME WITH "White", NOTES WITH "after"
GO 6
REPLACE NOTES WITH REPLICATE("g", 1023)
CLOSE ALL
