* APPEND FROM ... SDF FIELDS with a name the table lacks: "field not found" with that
* name, the name not read as a memory variable.
LOCAL aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {8, 3}, aD := {0, 0}
CREATE cust FIELDS aN, aT, aL, aD
USE cust
MEMOWRIT("rows.txt", "abc     123" + CHR(13) + CHR(10))
APPEND FROM rows.txt SDF FIELDS NAME, NOSUCH
? "not reached"
