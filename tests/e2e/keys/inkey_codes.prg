* Keys from a script as INKEY and XLASTKEY see them, one per line.
LOCAL k, i
FOR i = 1 TO 13
   k := INKEY(0)
   ? k
   ?? XLASTKEY()
NEXT
