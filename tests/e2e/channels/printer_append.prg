* The file SET PRINTER TO names starts empty once, at its first open; switching printing
* off and on, LPRINT, LIST ... TO PRINTER, REPORT FORM and LABEL FORM TO PRINTER all go on
* appending to it. Naming it again starts it anew.
LOCAL aN := {"NAME"}, aT := {"C"}, aL := {6}, aD := {0}
SET PRINTER TO rpt
SET PRINT ON
? "header"
SET PRINT OFF
SET PRINT ON
? "body"
SET PRINT OFF
LPRINT "footer"
SET PRINTER TO
? "rpt:", SHOW("RPT.PRN")
CREATE names FIELDS aN, aT, aL, aD
USE names
APPEND BLANK
REPLACE NAME WITH "ann"
APPEND BLANK
REPLACE NAME WITH "bob"
MEMOWRIT("one.frm", "VOKREPORT" + CHR(10) + "P|20|0|0" + CHR(10) + "C|6|0|N|Name|NAME" + CHR(10))
MEMOWRIT("one.lbl", "VOKLABEL" + CHR(10) + "L|1|6|0|0|0|1" + CHR(10) + "R|UPPER(NAME)" + CHR(10))
SET CONSOLE OFF
SET PRINTER TO forms
REPORT FORM one TO PRINTER NOEJECT PLAIN
LABEL FORM one TO PRINTER
LIST NAME TO PRINTER
LIST OFF NAME TO PRINTER
SET PRINTER TO
SET CONSOLE ON
? "forms:", SHOW("FORMS.PRN")
SET PRINTER TO rpt
LPRINT "again"
SET PRINTER TO
? "rpt anew:", SHOW("RPT.PRN")
USE

FUNCTION SHOW(cName)
RETURN STRTRAN(STRTRAN(MEMOREAD(cName), CHR(13) + CHR(10), "|"), CHR(12), "<FF>")
