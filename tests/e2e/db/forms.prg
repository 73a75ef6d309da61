* LABEL FORM and REPORT FORM through the companion: labels side by side, samples, a
* report with groups, subtotals and totals, HEADING, SUMMARY, PLAIN, page breaks, TO FILE,
* IN alias, SET DELETED; NEXT 1 prints the current record only.
LOCAL aN := {"NAME", "CITY", "AMOUNT", "QTY", "BORN"}
LOCAL aT := {"C", "C", "N", "N", "D"}
LOCAL aL := {6, 6, 8, 3, 8}
LOCAL aD := {0, 0, 2, 0, 0}
LOCAL i
SET DATE ANSI
CREATE src FIELDS aN, aT, aL, aD
USE src
FOR i := 1 TO 5
   APPEND BLANK
   REPLACE NAME WITH "nm" + LTRIM(STR(i)), CITY WITH IIF(i < 3, "oslo", "rome"), AMOUNT WITH 1.25 * i, QTY WITH i, BORN WITH CTOD("99.0" + LTRIM(STR(i)) + ".1" + LTRIM(STR(i)))
NEXT
GO 3
LABEL FORM addr NEXT 1
? "-- sample to file"
LABEL FORM addr.lbl SAMPLE TO FILE lab
? SHOW("lab.txt")
? "-- report"
REPORT FORM sales
? "-- summary, plain, to file"
REPORT FORM sales HEADING "second" SUMMARY PLAIN TO FILE rep
? SHOW("rep.txt")
? "-- pages, noeject, to file"
GO 4
DELETE
SET DELETED ON
SELECT 2
REPORT FORM paged NOEJECT TO FILE paged.out IN src
? SHOW("paged.out")
? "area:", SELECT(), "record:", src->(RECNO())

FUNCTION SHOW(cName)
RETURN STRTRAN(STRTRAN(STRTRAN(MEMOREAD(cName), CHR(13) + CHR(10), "|"), CHR(12), "<FF>"), CHR(26), "<EOF>")
