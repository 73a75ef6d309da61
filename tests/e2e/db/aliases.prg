* Work areas and aliases: NEW takes the lowest free area, alias->field and
* alias->(expression) reach another area, SELECT() reports and chooses areas.
LOCAL aN := {"ID"}, aT := {"N"}, aL := {3}, aD := {0}
CREATE one FIELDS aN, aT, aL, aD
CREATE two FIELDS aN, aT, aL, aD
USE one NEW
APPEND BLANK
REPLACE ID WITH 11
USE two NEW ALIAS second
APPEND BLANK
REPLACE ID WITH 22
APPEND BLANK
REPLACE ID WITH 23
? SELECT(), ALIAS(), ALIAS(1), one->ID, second->ID
? one->(RECCOUNT()), second->(RECCOUNT()), SELECT()
REPLACE one->ID WITH 12
? one->ID, SELECT("second"), SELECT("nosuch"), SELECT()
SELECT one
? SELECT(), ID, USED(), USED(2), USED(3)
SELECT 0
? "free:", SELECT(), USED()
USE one NEW
? "twice:", SELECT(), USED()
SELECT second
USE
? "closed:", USED(), ALIAS(2)
CLOSE ALL
? "all:", SELECT(), USED(1)
