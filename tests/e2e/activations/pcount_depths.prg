* PCOUNT() at every depth of a recursion whose calls hand over one, two, three or no
* arguments in turn, with the parameters' types; each level's count is its own again after
* the level it called returns (a PRIVATE keeps each level's first count).
? Down(12, 1, 2)

FUNCTION Down(d, b, c)
PRIVATE r, before := PCOUNT()
?? " " + LTRIM(STR(d)) + ":" + LTRIM(STR(PCOUNT())) + TYPE("b") + TYPE("c")
IF TYPE("d") != "N" .OR. d <= 0
   RETURN 0
ENDIF
DO CASE
CASE d % 4 == 0
   r := Down(d - 1)
CASE d % 4 == 1
   r := Down(d - 1, "x")
CASE d % 4 == 2
   r := Down(d - 1, "x", .T.)
OTHERWISE
   r := Down(d - 1, , 3)
ENDCASE
IF before != PCOUNT()
   ? "count changed at", d
ENDIF
RETURN r + PCOUNT()
