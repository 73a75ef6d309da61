* A SKIP from a record that has left its index (its FOR condition no longer holds) with a
* key beyond every entry: forward it reaches the end, backward the last entry.
LOCAL aN := {"NAME", "OK"}, aT := {"C", "L"}, aL := {10, 1}, aD := {0, 0}
CREATE skipleft FIELDS aN, aT, aL, aD
USE skipleft EXCLUSIVE
FOR i := 1 TO 3
   APPEND BLANK
   REPLACE NAME WITH CHR(96 + i), OK WITH .T.
NEXT
INDEX ON NAME TO skiplftn FOR OK
GO TOP
REPLACE NAME WITH "z", OK WITH .F.
SKIP
? "forward", RECNO(), EOF(), NAME
GO 2
REPLACE NAME WITH "y", OK WITH .F.
SKIP -1
? "backward", RECNO(), BOF(), NAME
GO 3
REPLACE NAME WITH "0", OK WITH .F.
SKIP -1
? "before all", RECNO(), BOF()
CLOSE ALL
