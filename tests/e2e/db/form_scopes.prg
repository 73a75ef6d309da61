* REPORT FORM and LABEL FORM print only the records their scope, WHILE and FOR let
* through, as every record command does, and total only those: FOR, WHILE (from the
* current record), NEXT, RECORD, REST, ALL, SET FILTER with FOR, IN alias.
LOCAL aN := {"NAME", "REGION", "AMT"}, aT := {"C", "C", "N"}, aL := {6, 5, 7}, aD := {0, 0, 2}
LOCAL i
CREATE sales FIELDS aN, aT, aL, aD
USE sales
FOR i := 1 TO 6
   APPEND BLANK
   REPLACE NAME WITH "n" + LTRIM(STR(i)), REGION WITH IIF(i % 2 == 0, "South", "North"), AMT WITH 10 * i
NEXT
? "-- for"
REPORT FORM sales PLAIN FOR REGION = "South"
? "-- while, from record 2"
GO 2
REPORT FORM sales PLAIN WHILE AMT < 50
? "-- next 2 from record 5"
GO 5
REPORT FORM sales PLAIN NEXT 2
? "-- record 3"
REPORT FORM sales PLAIN RECORD 3
? "-- rest from record 4, for"
GO 4
REPORT FORM sales PLAIN REST FOR AMT > 40
? "-- all, filter and for"
SET FILTER TO REGION = "North"
REPORT FORM sales PLAIN ALL FOR AMT > 10
SET FILTER TO
? "-- labels: for"
LABEL FORM names FOR AMT > 20
? "-- labels: next 2 from record 2, in alias"
GO 2
SELECT 2
LABEL FORM names NEXT 2 IN sales
? "-- labels: for that takes none"
LABEL FORM names FOR .F.
? "done", SELECT()
