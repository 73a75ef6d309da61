* SORT TO: keys ascending, /D and /C, several keys, scopes with FOR and WHILE, deleted
* records keep their mark, SET DELETED hides them, IN another area; the source is left as it was.
LOCAL aN := {"NAME", "CITY", "AMOUNT", "OK", "BORN"}
LOCAL aT := {"C", "C", "N", "L", "D"}
LOCAL aL := {8, 6, 8, 1, 8}
LOCAL aD := {0, 0, 2, 0, 0}
LOCAL i
SET DATE ANSI
CREATE src FIELDS aN, aT, aL, aD
USE src
FOR i := 1 TO 6
   APPEND BLANK
   REPLACE NAME WITH SUBSTR("dbFacE", i, 1) + "x", CITY WITH IIF(i % 2 == 0, "rome", "oslo"), AMOUNT WITH 10 * (7 - i) + i / 4, OK WITH (i % 3 == 0), BORN WITH CTOD("99.0" + LTRIM(STR(i)) + ".1" + LTRIM(STR(i)))
NEXT
GO 4
DELETE
GO 2
SORT TO s_name ON NAME
SORT TO s_case ON NAME /C
SORT TO s_desc ON NAME /D /C
SORT TO s_city ON CITY /D, AMOUNT
SORT TO s_log ON OK, BORN /D
SORT TO s_for ON AMOUNT FOR OK .OR. CITY = "rome"
GO 2
SORT TO s_while ON NAME WHILE AMOUNT > 20
GO 5
SORT TO s_next ON AMOUNT NEXT 3
SORT TO s_plain
SET DELETED ON
SORT TO s_hidden ON BORN
SET DELETED OFF
? "source:", ALIAS(), RECNO(), SELECT()
SELECT 2
SORT TO s_in ON AMOUNT /D IN src
? "after IN:", SELECT(), ALIAS()
aN := {"s_name", "s_case", "s_desc", "s_city", "s_log", "s_for", "s_while", "s_next", "s_plain", "s_hidden", "s_in"}
FOR i := 1 TO LEN(aN)
   SHOW(aN[i])
NEXT
SELECT 1
SORT TO s_none ON NAME FOR .F.
USE s_none
? "none:", RECCOUNT(), FCOUNT()
SORT TO s_bad ON NOSUCH

PROCEDURE SHOW(cName)
USE (cName)
? cName + ":", RECCOUNT()
LIST
RETURN
