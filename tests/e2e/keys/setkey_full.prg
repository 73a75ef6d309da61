* The 151st SET KEY binding is error 34; the debugger's Alt+D holds the first.
FOR i = 1 TO 150
   SET KEY 1000 + i TO p
   IF i >= 148
      ? i
   ENDIF
NEXT
PROCEDURE p
RETURN
