* Tables are found along SET DEFAULT and SET PATH whatever the case of their names on
* disk; a new table is made under SET DEFAULT even when SET PATH holds one of its name.
LOCAL aN := {"ITEM"}, aT := {"C"}, aL := {5}, aD := {0}
CREATE ("lib/stock") FIELDS aN, aT, aL, aD
USE ("lib/stock")
APPEND BLANK
REPLACE ITEM WITH "nut"
USE
RENAME ("lib/STOCK.DBF") TO ("lib/stock.dbf")
? FILE("lib/stock.dbf")
SET PATH TO nothere;lib
USE stock
? "path:", ALIAS(), ITEM, RECCOUNT()
USE
SET PATH TO
SET DEFAULT TO lib
USE Stock
? "default:", ALIAS(), ITEM, RECCOUNT()
USE
SET DEFAULT TO
SET PATH TO lib
CREATE stock FIELDS aN, aT, aL, aD
USE stock
? "new:", RECCOUNT()
USE ("lib/stock")
? "kept:", ITEM, RECCOUNT()
USE
