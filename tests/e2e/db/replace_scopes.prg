* The scopes of REPLACE: ALL, REST, NEXT n, RECORD n, WHILE and FOR, hidden records, an
* empty table, and a relation child that follows the NEXT steps.
LOCAL aN := {"ID", "HITS"}, aT := {"N", "N"}, aL := {3, 3}, aD := {0, 0}
LOCAL i, n := 3
PRIVATE nCalls := 0
CREATE empty FIELDS aN, aT, aL, aD
CREATE five FIELDS aN, aT, aL, aD
USE empty
REPLACE ALL HITS WITH Tick()
REPLACE REST HITS WITH Tick()
REPLACE HITS WITH Tick() FOR .T.
? "empty table:", nCalls
USE five
FOR i := 1 TO 5
   APPEND BLANK
   REPLACE ID WITH i
NEXT
GO 2
DELETE
SET DELETED ON
GO 1
Show("next 3 over a deleted record")
REPLACE NEXT 3 HITS WITH Tick()
GO 4
Show("next 5 from record 4")
REPLACE NEXT 5 HITS WITH Tick()
? "   at end:", EOF()
Show("record 0")
REPLACE RECORD 0 HITS WITH Tick()
Show("record 3 while false")
REPLACE RECORD 3 HITS WITH Tick() WHILE ID > 3
Show("record 3")
REPLACE RECORD 3 HITS WITH Tick()
? "   stands on:", RECNO()
Show("all while id < 4 for id > 1")
REPLACE ALL HITS WITH Tick() WHILE ID < 4 FOR ID > 1
GO 3
Show("rest")
REPLACE REST HITS WITH Tick()
GO 4
Show("while without scope")
REPLACE HITS WITH Tick() WHILE .T.
GO 1
Show("next n from a variable")
REPLACE NEXT n HITS WITH Tick()
SET DELETED OFF
Show("all, deleted shown")
REPLACE ALL HITS WITH Tick()
GO 5
Show("next 0")
REPLACE NEXT 0 HITS WITH Tick()

PROCEDURE Show(cText)
   ? cText + ":"
   nCalls := 0
RETURN

FUNCTION Tick()
   nCalls := nCalls + 1
   ?? "", LTRIM(STR(ID))
RETURN nCalls
