* TOTAL, UPDATE and JOIN write records into other tables; COPY FIELDS copies the current
* record into memory variables. The last UPDATE compares keys of different kinds (error 8).
LOCAL aN := {"CODE", "CITY", "AMOUNT", "QTY"}
LOCAL aT := {"C", "C", "N", "N"}
LOCAL aL := {4, 6, 8, 3}
LOCAL aD := {0, 0, 2, 0}
LOCAL bN := {"CODE", "NOTE", "AMOUNT", "QTY"}
LOCAL bT := {"C", "C", "N", "N"}
LOCAL bL := {4, 3, 8, 3}
LOCAL bD := {0, 0, 2, 0}
LOCAL i
CREATE src FIELDS aN, aT, aL, aD
USE src
FOR i := 1 TO 7
   APPEND BLANK
   REPLACE CODE WITH "c" + LTRIM(STR(i)), CITY WITH IIF(i < 3, "oslo", IIF(i < 6, "rome", "york")), AMOUNT WITH 1.25 * i, QTY WITH i
NEXT
GO 6
DELETE
* groups by key; trailing blanks of the key do not split a group
TOTAL ON CITY TO tot_all
TOTAL ON TRIM(CITY) + IIF(QTY = 4, "   ", "") TO tot_trim FIELDS QTY FOR QTY <> 3
GO 4
TOTAL ON CITY TO tot_next NEXT 3
SET DELETED ON
TOTAL ON CITY TO tot_hid
SET DELETED OFF
? "source after TOTAL:", ALIAS(), SELECT()
SHOW("tot_all")
SHOW("tot_trim")
SHOW("tot_next")
SHOW("tot_hid")

* UPDATE: the target in key order from its top, the source from where it stands
CREATE upd FIELDS bN, bT, bL, bD
SELECT 2
USE upd
ADDREC("c2", 1)
ADDREC("c2", 2)
ADDREC("c3", 5)
DELETE
ADDREC("c5", 7)
ADDREC("c9", 9)
SELECT 1
USE src
UPDATE ON CODE FROM upd REPLACE AMOUNT WITH AMOUNT + upd->AMOUNT, QTY WITH QTY * 10
? "source at its end:"
LIST CODE, AMOUNT, QTY
SELECT 2
GO TOP
SELECT 1
UPDATE ON CODE FROM upd REPLACE AMOUNT WITH AMOUNT + upd->AMOUNT, QTY WITH QTY * 10
? "source from its top:"
LIST CODE, AMOUNT, QTY
SELECT 2
GO 4
SELECT 1
UPDATE ON CODE FROM upd REPLACE QTY WITH upd->QTY
? "source from record 4:"
LIST CODE, AMOUNT, QTY
SELECT 2
GO 1
REPLACE CODE WITH "c7"
SELECT 1
UPDATE ON CODE FROM upd REPLACE AMOUNT WITH -upd->AMOUNT RANDOM
? "random:"
LIST CODE, AMOUNT, QTY

* JOIN: the condition with the outer table current, FIELDS from both tables
USE src
SELECT 2
USE upd
REPLACE ALL CODE WITH "c" + LTRIM(STR(RECNO())), NOTE WITH "n" + LTRIM(STR(RECNO()))
SELECT 1
JOIN WITH upd TO joined FOR CODE == upd->CODE .AND. QTY < 40 FIELDS CODE, NOTE, QTY
JOIN WITH upd TO joinall FOR QTY >= 60 .AND. upd->QTY > 4
? "after JOIN:", ALIAS(), SELECT()
SHOW("joined")
SHOW("joinall")

* COPY FIELDS
USE src
GO 2
COPY FIELDS
? "copied:", M->CODE, M->CITY, M->AMOUNT, M->QTY
PUBPRIV()
? "public:", TYPE("p_CODE"), p_CODE, "private:", TYPE("q_CODE")
SELECT 2
GO 3
COPY FIELDS TO u_ IN src
COPY FIELDS TO b_ BLANK
? "in src:", u_CODE, u_QTY, "blank: [" + b_CODE + "]", b_QTY, LEN(b_CODE)
SELECT 1
UPDATE ON IIF(ALIAS() == "SRC", CODE, AMOUNT) FROM upd REPLACE QTY WITH 0

PROCEDURE SHOW(cName)
SELECT 3
USE (cName)
? cName + ":", RECCOUNT(), FCOUNT()
LIST
USE
SELECT 1
RETURN

PROCEDURE ADDREC(cCode, nAmount)
APPEND BLANK
REPLACE CODE WITH cCode, AMOUNT WITH nAmount, QTY WITH nAmount
RETURN

PROCEDURE PUBPRIV
COPY FIELDS TO p_ PUBLIC
COPY FIELDS TO q_ PRIVATE
? "inside:", TYPE("p_CODE"), TYPE("q_CODE"), q_CITY
RETURN
