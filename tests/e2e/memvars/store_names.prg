* STORE() by name text: the name forms, blanks dropped, an alias refused.
LOCAL cases := {"m->total", "a b", "1abc", "x-y", "b->x", "m.other", "", "&nm", ".x"}
LOCAL i
PRIVATE nm := "FROMMACRO"
FOR i := 1 TO LEN(cases)
   ? cases[i], STORE(i, cases[i])
NEXT
? TOTAL, AB, OTHER, FROMMACRO
? TYPE("XY"), TYPE("X")
