* BROWSE without a user function edits cells by typing: the value is written back to the
* field (the index follows), Enter moves to the next column, Ctrl+N appends a record below
* the last one, Ctrl+K deletes the current record, and under SET DELETED the row goes.
PRIVATE cOut := ""
LOCAL aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {6, 4}, aD := {0, 0}, aF := {"NAME", "QTY"}
CREATE stock FIELDS aN, aT, aL, aD
USE stock
APPEND BLANK
REPLACE NAME WITH "bolt", QTY WITH 5
APPEND BLANK
REPLACE NAME WITH "ann", QTY WITH 1
APPEND BLANK
REPLACE NAME WITH "cog", QTY WITH 9
INDEX ON NAME TO stname
GO TOP
* ann is first: its name becomes "zed" and its quantity 42.
BROWSE FIELDS aF WINDOW 0, 0, 8, 30
Show("after edit")
* At the last record (zed), Ctrl+N appends; the new row takes name "dot".
GO BOTTOM
BROWSE FIELDS aF WINDOW 0, 0, 8, 30
Show("after append")
* Ctrl+K deletes the current record (bolt); with SET DELETED ON it leaves the window.
SET DELETED ON
GO TOP
BROWSE FIELDS aF WINDOW 0, 0, 8, 30
Show("after delete")
CLEAR
?? cOut
RETURN

PROCEDURE Show(cTitle)
LOCAL c := cTitle + ":"
SET DELETED OFF
GO TOP
DO WHILE !EOF()
   c := c + " " + TRIM(NAME) + STR(QTY, 3) + IF(DELETED(), "*", "")
   SKIP
ENDDO
SET DELETED ON
cOut := cOut + c + CHR(13) + CHR(10)
RETURN
