* CLEAR GETS inside a READ does nothing; CLEAR inside one ends it cleanly; CLEAR outside
* a READ frees
* the condition blocks of the GETs it drops, so painting and clearing forms never runs
* out of blocks.
SET SCOREBOARD OFF
SET CONFIRM ON
PRIVATE a, b, i, r1
a := "aa"
b := "bb"
@ 1, 0 GET a VALID Drop()
@ 1, 4 GET b
READ
r1 := "1 " + a + " " + b
FOR i := 1 TO 400
   CLEAR
   @ 1, 0 GET a WHEN .T. VALID .T.
NEXT
CLEAR
@ 1, 0 GET a VALID Wipe()
@ 1, 4 GET b
READ
@ 5, 0 SAY r1
@ 6, 0 SAY "2 painted 400 forms"
@ 7, 0 SAY "3 " + a + " " + b

FUNCTION Drop()
CLEAR GETS
RETURN .T.

FUNCTION Wipe()
CLEAR
RETURN .T.
