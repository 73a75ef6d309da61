* File names written as raw words may begin as Linux paths do: from the root ("/"), from
* the current directory ("./") or from its parent ("../"); "\" reads as "/".
LOCAL aN := {"ID"}, aT := {"N"}, aL := {3}, aD := {0}, r
r := MD("data")
CREATE ./data/cust FIELDS aN, aT, aL, aD
USE ./data/cust
APPEND BLANK
REPLACE ID WITH 7
USE
USE /proc/self/cwd/data/cust
? "from the root:", ID
USE \proc\self\cwd\data\cust
? "backslashes:", ID
USE
r := CD("data")
USE ../data/cust ALIAS up
? "from the parent:", up->ID, ALIAS()
USE
SET PATH TO /proc/self/cwd
? "along the path:", FILE("cust.dbf")
COPY FILE ../data/cust.dbf TO ../copy.dbf
r := CD("..")
? "copied:", FILE("copy.dbf")
