* Seven variables hidden at every level (a parameter and six PRIVATEs over the names of the
* level above): the 170th save is made, the 171st is error 48 at its statement.
PUBLIC saves := 0
n := 0
a := 0
b := 0
c := 0
d := 0
e := 0
f := 0
Hide(1)

PROCEDURE Hide(n)
saves := saves + 1
PRIVATE a
Count()
PRIVATE b
Count()
PRIVATE c
Count()
PRIVATE d
Count()
PRIVATE e
Count()
PRIVATE f
Count()
Hide(n + 1)
RETURN

PROCEDURE Count
saves := saves + 1
IF saves >= 166
   ? "saves", saves, "depth", n
ENDIF
RETURN
