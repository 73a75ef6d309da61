* A run recorded on scripted keys replays exactly: three waiting reads and five polls take
* the same eight keys, and a MENU TO and a READ in the run read their keys from the file
* as the recorded run did. The key after the file comes from the script again.
PRIVATE n, g
LOCAL lRec := AUTOREC(.T., "run.mac"), cRec := Session(), lRun, cRun
AUTOCLOSE()
lRun := AUTORUN(.T., "run.mac")
cRun := Session()
CLEAR
? "recording", lRec, cRec
? "replaying", lRun, cRun
? "after the file", CHR(INKEY(0))
RETURN

FUNCTION Session()
LOCAL s := "", i
FOR i := 1 TO 3
   s := s + CHR(INKEY(0))
NEXT
FOR i := 1 TO 5
   s := s + CHR(INKEY())
NEXT
@ 20, 0 PROMPT "one"
@ 21, 0 PROMPT "two"
MENU TO n
g := "  "
@ 22, 0 GET g
READ
RETURN s + " menu " + LTRIM(STR(n)) + " get " + g
