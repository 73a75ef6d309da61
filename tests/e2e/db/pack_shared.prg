* PACK of a table opened shared is refused, and the table stays as it was.
LOCAL aN := {"NAME"}, aT := {"C"}, aL := {8}, aD := {0}
CREATE t2 FIELDS aN, aT, aL, aD
USE t2
APPEND BLANK
REPLACE NAME WITH "kept"
DELETE
USE
USE t2 SHARED
PACK
