* Indexes whose key is one field: a text field, a number field (negative, with decimals), a
* date field, a text field while a PRIVATE of its name exists, and a key kept up to date by
* REPLACE. Each order is listed by a walk and searched with SEEK. A LOCAL of a field's name is
* the variable in the key, not the field. A logical field is no key (error 40).
LOCAL aN := {"NAME", "AMOUNT", "BORN", "OK"}, aT := {"C", "N", "D", "L"}
LOCAL aL := {8, 9, 8, 1}, aD := {0, 3, 0, 0}, i
PRIVATE NAME := "zzz"
SET DATE ANSI
CREATE ifk FIELDS aN, aT, aL, aD
USE ifk
FOR i := 1 TO 7
   APPEND BLANK
   REPLACE NAME WITH CHR(65 + (i * 3) % 7) + "k", AMOUNT WITH (i - 4) * 1.125, BORN WITH CTOD("2001.02.03") - i * 40, OK WITH i % 3 == 0
NEXT
INDEX ON NAME TO ifkn
Walk("name")
SEEK "Ek"
? "seek Ek", FOUND(), RECNO()
SEEK "E"
? "seek E", FOUND(), RECNO()
INDEX ON AMOUNT TO ifka
Walk("amount")
SEEK -1.125
? "seek -1.125", FOUND(), RECNO()
SEEK 2
? "seek 2", FOUND(), RECNO(), EOF()
INDEX ON BORN TO ifkb
Walk("born")
SET INDEX TO ifkn
GO 2
REPLACE NAME WITH "Ak"
Walk("replaced")
Local_key()
INDEX ON OK TO ifko
? "not reached"

PROCEDURE Walk(cWhat)
LOCAL cOrder := ""
GO TOP
DO WHILE !EOF()
   cOrder := cOrder + LTRIM(STR(RECNO()))
   SKIP
ENDDO
? cWhat, cOrder

PROCEDURE Local_key
LOCAL NAME := "same"
INDEX ON NAME TO ifkl
Walk("local")
