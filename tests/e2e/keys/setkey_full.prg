* The 151st SET KEY binding is error 34.
FOR i = 1 TO 151
   SET KEY 1000 + i TO p
   IF i >= 149
      ? i
   ENDIF
NEXT
PROCEDURE p
RETURN
