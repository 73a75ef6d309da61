* Commands whose target is a macro name release what they hand over: each form runs
* 1,000 times, from a procedure of its own, and the variables it names are as written.
LOCAL forms := {"STORE", "PRIVATE", "PUBLIC", "LOCAL", "RELEASE", "DECLARE", "ELEMENT", ;
                "GET", "INPUT", "ACCEPT", "WAIT", "MENU", "SUM", "COUNT", "AVERAGE", "REPLACE"}
LOCAL aN := {"AMT"}, aT := {"N"}, aL := {5}, aD := {0}
LOCAL k, i
PRIVATE shown[16]
PUBLIC c := "XV", n := "NV", a := "AV", f := "AMT", v := "VV", XV, NV, VV, AV[3]
CREATE tb FIELDS aN, aT, aL, aD
USE tb
APPEND BLANK
REPLACE AMT WITH 2
APPEND BLANK
REPLACE AMT WITH 4
FOR k := 1 TO LEN(forms)
   GO TOP
   FOR i := 1 TO 1000
      RunForm(forms[k], i)
   NEXT
   shown[k] := forms[k] + ": " + Shown(XV) + " " + Shown(NV) + " " + Shown(VV) + " " + ;
               Shown(AV[1]) + " " + Shown(AMT)
NEXT
CLEAR
FOR k := 1 TO LEN(shown)
   ? shown[k]
NEXT

PROCEDURE RunForm(form, i)
@ 0, 0
DO CASE
CASE form == "STORE"
   STORE i TO &c
CASE form == "PRIVATE"
   PRIVATE &n
   &n := i
CASE form == "PUBLIC"
   PUBLIC &n
CASE form == "LOCAL"
   LocalName(i)
CASE form == "RELEASE"
   PRIVATE &n
   RELEASE &n
CASE form == "DECLARE"
   DECLARE &a[3]
CASE form == "ELEMENT"
   &a[1] = i
CASE form == "GET"
   KEYBOARD CHR(13)
   @ 0, 0 GET &c
   READ
CASE form == "INPUT"
   KEYBOARD "7" + CHR(13)
   INPUT "" TO &c
CASE form == "ACCEPT"
   &n := ""
   KEYBOARD "ab" + CHR(13)
   ACCEPT "" TO &n
CASE form == "WAIT"
   KEYBOARD "w"
   WAIT "" TO &v
CASE form == "MENU"
   &c := 2
   KEYBOARD CHR(13)
   @ 0, 0 PROMPT "one"
   @ 0, 5 PROMPT "two"
   MENU TO &c
CASE form == "SUM"
   SUM AMT TO &v
CASE form == "COUNT"
   COUNT TO &v
CASE form == "AVERAGE"
   AVERAGE AMT TO &v
CASE form == "REPLACE"
   REPLACE &f WITH i % 7
ENDCASE
RETURN

PROCEDURE LocalName(i)
LOCAL &n
RETURN

FUNCTION Shown(x)
RETURN LTRIM(TRIM(TRANSFORM(x, "")))
