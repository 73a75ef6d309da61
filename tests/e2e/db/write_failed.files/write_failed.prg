* The table a command writes cannot grow (a file-size limit): "make" builds the source
* table; "copy", "sort", "total" and "join" then write a larger table, and the write error
* names that table's file.
PARAMETERS cMode
LOCAL i, aN := {"ID", "NAME"}, aT := {"N", "C"}, aL := {6, 60}, aD := {0, 0}
IF cMode == "make"
   CREATE src FIELDS aN, aT, aL, aD
   USE src
   FOR i := 1 TO 2000
      APPEND BLANK
      REPLACE ID WITH i, NAME WITH "record " + LTRIM(STR(i))
   NEXT
   COPY TO other
   QUIT
ENDIF
USE src
IF cMode == "copy"
   COPY TO copied
ELSEIF cMode == "sort"
   SORT TO sorted ON ID /D
ELSEIF cMode == "total"
   TOTAL ON STR(ID) TO totals
ELSEIF cMode == "join"
   SELECT 2
   USE other
   SELECT 1
   JOIN WITH other TO joined FOR ID == other->ID
ENDIF
? "not reached"
