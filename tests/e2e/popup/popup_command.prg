* The POPUP command: the variable gives the start and receives the choice (0 after Esc),
* SELECTABLE, HILITE and POSITION, Left and Right doing nothing; its user function called
* with mode 0 for the cursor keys and answered by the command's own numbering (2 ignores
* the key, 3 carries on, 5 keeps a hot letter from choosing); READVAR naming the variable,
* also in a SET KEY procedure that runs a POPUP of its own.
PRIVATE cLog := "", cCalls := "", cAns := "", nCall := 0, n, m
PRIVATE aAbc := {"Alpha", "Bravo", "Charlie"}, aSel := {.T., .F., .T.}, aHot := {"", "", "r"}
PRIVATE aTen := {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"}
n := 2
POPUP 5, 10, 7, 30 TO n OPTIONS aAbc
Record("start 2, Enter")
n := 2
POPUP 5, 10, 7, 30 TO n OPTIONS aAbc
Record("Esc stores 0")
n := 1
POPUP 5, 10, 7, 30 TO n OPTIONS aAbc
Record("Left and Right do nothing")
n := "x"
POPUP 5, 10, 7, 30 TO n OPTIONS aAbc
Record("a text starts on the first")
n := 1
POPUP 5, 10, 7, 30 TO n OPTIONS aAbc SELECTABLE aSel HILITE aHot
Record("SELECTABLE and HILITE")
n := 1
POPUP 5, 10, 7, 30 TO n OPTIONS aAbc SELECTABLE .F.
Record("SELECTABLE .F.")
Calls("", 3)
POPUP 5, 10, 7, 30 TO n OPTIONS aTen POSITION 0 FUNCTION UserFn
Record("POSITION 0 puts it on top")
Calls("", 1)
POPUP 5, 10, 7, 30 TO n OPTIONS aAbc FUNCTION UserFn
Record("cursor keys call mode 0")
Calls("2", 1)
POPUP 5, 10, 7, 30 TO n OPTIONS aAbc FUNCTION UserFn
Record("answer 2 ignores the key")
Calls("5", 1)
POPUP 5, 10, 7, 30 TO n OPTIONS aAbc FUNCTION UserFn
Record("answer 5: a hot letter moves")
Calls("3,5", 1)
POPUP 5, 10, 7, 30 TO n OPTIONS aAbc FUNCTION UserFn
Record("answer 5 to mode 6 as well")
Calls("3,1", 1)
POPUP 5, 10, 7, 30 TO n OPTIONS aAbc FUNCTION UserFn
Record("answer 1 to mode 6 chooses")
SET KEY -1 TO Inner
Calls("", 1)
POPUP 5, 10, 7, 30 TO n OPTIONS aAbc FUNCTION UserFn
Record("POPUP in SET KEY proc.")
SET KEY -1 TO
POPUP 5, 10, 7, 30 TO fresh OPTIONS aAbc
n := fresh
Record("a new variable")
CLEAR
? cLog

PROCEDURE Calls(cAnswers, nStart)
cAns := cAnswers
nCall := 0
cCalls := ""
n := nStart
RETURN

PROCEDURE Record(cName)
cLog := cLog + LEFT(cName + SPACE(26), 26) + STR(n, 2) + " " + TRIM(cCalls) + CHR(13) + CHR(10)
cCalls := ""
RETURN

* Answers from the list, then 3 (carry on); each call logged as mode:element,row, with
* READVAR when it names another variable than N.
FUNCTION UserFn(nMode, nElem, nRow)
LOCAL nAns := 3
nCall := nCall + 1
IF nCall <= Count(cAns)
   nAns := VAL(Nth(cAns, nCall))
ENDIF
cCalls := cCalls + LTRIM(STR(nMode)) + ":" + LTRIM(STR(nElem)) + "," + LTRIM(STR(nRow)) + IIF(READVAR() == "N", "", "?" + READVAR()) + " "
RETURN nAns

PROCEDURE Inner(cProc, nLine, cVar)
cCalls := cCalls + "[key in " + cVar + ": "
m := 1
POPUP 12, 40, 14, 60 TO m OPTIONS aAbc FUNCTION UserFn
cCalls := cCalls + "=" + LTRIM(STR(m)) + "] "
RETURN

FUNCTION Count(c)
RETURN IIF(EMPTY(c), 0, LEN(c) - LEN(STRTRAN(c, ",", "")) + 1)

FUNCTION Nth(c, i)
LOCAL k
FOR k := 2 TO i
   c := SUBSTR(c, AT(",", c) + 1)
NEXT
RETURN IIF("," $ c, LEFT(c, AT(",", c) - 1), c)
