* LIST ... TO FILE writes the file however its name is written: a raw word, a name in
* parentheses (an expression) or a macro (of a private variable, which macros see);
* DISPLAY the same.
LOCAL aN := {"ID"}, aT := {"N"}, aL := {3}, aD := {0}
PRIVATE cName
CREATE t FIELDS aN, aT, aL, aD
USE t
APPEND BLANK
REPLACE ID WITH 5
cName := "byexpr.txt"
LIST ID TO FILE (cName)
cName := "bymacro"
LIST ID TO FILE &cName
LIST ID TO FILE raw
GO TOP
DISPLAY ID TO FILE ("disp" + "lay")
? FILE("byexpr.txt"), FILE("bymacro.txt"), FILE("raw.txt"), FILE("display.txt")
? MEMOREAD("byexpr.txt") == MEMOREAD("raw.txt"), LEN(MEMOREAD("bymacro.txt")) > 0
