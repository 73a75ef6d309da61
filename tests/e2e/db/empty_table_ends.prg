* GO BOTTOM and GO TOP on an empty table, with and without an index, a filter, SET DELETED
* and shared use: end of file, RECNO() one past the (zero) count, BOF set, and the blank
* record current, so the next-number idiom ONUM + 1 reads a field of it.
LOCAL aN := {"ONUM", "NAME"}, aT := {"N", "C"}, aL := {5, 6}, aD := {0, 0}
CREATE orders FIELDS aN, aT, aL, aD
USE orders
SHOW("plain")
INDEX ON ONUM TO onum
SHOW("indexed")
SET INDEX TO
SET FILTER TO NAME = "x"
SHOW("filtered")
SET FILTER TO
SET DELETED ON
SHOW("deleted on")
SET DELETED OFF
USE orders SHARED
SHOW("shared")
USE orders
APPEND BLANK
REPLACE ONUM WITH 7
GO BOTTOM
? "one record:", RECNO(), EOF(), BOF(), ONUM + 1

PROCEDURE SHOW(cHow)
GO BOTTOM
? cHow, "bottom:", RECNO(), EOF(), BOF(), ONUM + 1, "[" + NAME + "]"
GO TOP
? cHow, "top:   ", RECNO(), EOF(), BOF(), ONUM + 1
GO BOTTOM
SKIP -1
? cHow, "skip -1:", RECNO(), EOF(), BOF()
RETURN
