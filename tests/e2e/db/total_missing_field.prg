* TOTAL ... FIELDS with a name the table lacks: "field not found" with that name, the
* name not read as a memory variable.
LOCAL aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {8, 3}, aD := {0, 0}
CREATE cust FIELDS aN, aT, aL, aD
USE cust
APPEND BLANK
TOTAL ON NAME TO sums FIELDS NOSUCH
? "not reached"
