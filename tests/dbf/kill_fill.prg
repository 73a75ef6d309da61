* Appends numbered records until it is killed. The first parameter "S" opens the table
* shared (each append is written through), anything else exclusively. The file "started"
* tells that the appends are under way.
PARAMETERS cMode
LOCAL i := 0
IF cMode == "S"
   USE numbers SHARED
ELSE
   USE numbers EXCLUSIVE
ENDIF
DO WHILE .T.
   i := i + 1
   APPEND BLANK
   REPLACE ID WITH i, NAME WITH "record " + LTRIM(STR(i))
   IF i == 50
      FCLOSE(FCREATE("started"))
   ENDIF
ENDDO
