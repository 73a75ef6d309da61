* INDEXALIAS: the tag of an order or, with .T., its index file; the empty text for an
* order that is not open and for an area without a table.
LOCAL aN := {"NAME", "AMOUNT"}
LOCAL aT := {"C", "N"}
LOCAL aL := {10, 6}
LOCAL aD := {0, 0}
CREATE people FIELDS aN, aT, aL, aD
USE people
APPEND BLANK
REPLACE NAME WITH "x", AMOUNT WITH 1
? "[" + INDEXALIAS() + "]"
INDEX ON NAME TO pname
INDEX ON AMOUNT TO pamount
SET INDEX TO pname, pamount
? INDEXALIAS(), INDEXALIAS(0, 0), INDEXALIAS(1, 0), INDEXALIAS(2)
? "[" + INDEXALIAS(3) + "]"
? RIGHT(INDEXALIAS(2, 0, .T.), 11)
? "[" + INDEXALIAS(1, 2) + "]"
