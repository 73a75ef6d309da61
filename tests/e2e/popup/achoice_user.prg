* ACHOICE with a user function that logs its calls (mode:element,window row) and answers
* from a list (2, carry on with the key, once the list runs out): the modes of the cursor
* keys, the other keys, hitting the top and the bottom, a hot letter matched, no selectable
* item; the answers 0 to 5 (5 to hitting the top keeps SET WRAP from going round); an
* array grown (and re-read with 4), shrunk or taken away while the list runs; a list run
* by the user function; LASTKEY in it; the idle call when the keys have run out.
PRIVATE cLog := "", cCalls := "", cAns := "", nCall := 0, cHook := "", aList := {""}, lNone := .F., lWrap := .F.
Case("cursor keys, top, bottom"       , "Alpha,Bravo,Charlie", "", 1)
Case("answer 0 leaves"                  , "Alpha,Bravo,Charlie", "0", 1)
Case("answer 1 selects the current"     , "Alpha,Bravo,Charlie", "1", 2)
Case("answer 5 ignores the key"         , "Alpha,Bravo,Charlie", "5", 1)
Case("answer 3: the next hot match"     , "Apple,Banana,Avocado", "3", 1)
Case("no answer 3: the current"      , "Apple,Banana,Avocado", "", 1)
Case("answer 3 to mode 6: bar only"     , "Apple,Banana,Avocado", "2,3", 1)
Case("answer 0 to hitting the top"      , "Alpha,Bravo,Charlie", "2,0", 1)
Case("a text answer: the usual"       , "Alpha,Bravo,Charlie", "", 1, "text")
Case("grown, re-read with 4"            , "A1,A2", "4", 1, "grow")
Case("grown, not re-read"               , "A1,A2", "2", 1, "grow")
Case("shrunk under the bar"             , "A1,A2,A3", "", 3, "shrink")
Case("items taken away"                 , "A1,A2,A3", "", 1, "gone")
Case("a nested list"                    , "Alpha,Bravo,Charlie", "", 1, "nest")
Case("LASTKEY in the user function"     , "Alpha,Bravo,Charlie", "", 1, "key")
lNone := .T.
Case("nothing selectable: mode 4"       , "Alpha,Bravo", "", 1)
lNone := .F.
lWrap := .T.
Case("hitting the top, SET WRAP ON"     , "Alpha,Bravo,Charlie", "2,2", 1)
Case("answer 5 to it: no wrap"          , "Alpha,Bravo,Charlie", "2,5", 1)
* The keys have run out: one idle call, in mode 0, or in mode 5 under IDLEP.
Case("idle call after the last key"     , "Alpha,Bravo", "0", 2)
cLog := cLog + "IDLEP(.T.) was " + IIF(IDLEP(.T.), ".T.", ".F.") + CHR(13) + CHR(10)
Case("idle call with IDLEP on"          , "Alpha,Bravo", "0", 2)
cLog := cLog + "IDLEP() is " + IIF(IDLEP(), ".T.", ".F.") + CHR(13) + CHR(10)
CLEAR
? cLog

PROCEDURE Case(cName, cItems, cAnswers, nStart, cH)
LOCAL n, i
IF TYPE("aList") != "A"
   aList := {""}
ENDIF
AREDIM(aList, Count(cItems))
FOR i := 1 TO LEN(aList)
   aList[i] := Nth(cItems, i)
NEXT
cAns := cAnswers
nCall := 0
cCalls := ""
cHook := IIF(PCOUNT() < 5, "", cH)
SET WRAP (lWrap)
CLEAR
n := ACHOICE(5, 10, 9, 30, aList, IIF(lNone, .F., .T.), "UserFn", nStart)
cLog := cLog + LEFT(cName + SPACE(28), 28) + STR(n, 2) + " " + cCalls + CHR(13) + CHR(10)
RETURN

FUNCTION UserFn(nMode, nElem, nRow)
LOCAL nAns := 2, nInner
nCall := nCall + 1
IF nCall <= Count(cAns)
   nAns := VAL(Nth(cAns, nCall))
ENDIF
cCalls := cCalls + LTRIM(STR(nMode)) + ":" + LTRIM(STR(nElem)) + "," + LTRIM(STR(nRow)) + " "
IF cHook == "text"
   RETURN "x"
ELSEIF cHook == "grow" .AND. nCall == 1
   AREDIM(aList, 3)
   aList[3] := "A3"
ELSEIF cHook == "shrink" .AND. nCall == 1
   AREDIM(aList, 1)
ELSEIF cHook == "gone" .AND. nCall == 1
   aList := 5
ELSEIF cHook == "nest" .AND. LASTKEY() == -1
   nInner := ACHOICE(12, 40, 14, 60, {"In1", "In2"}, .T., "", 1)
   cCalls := cCalls + "[inner " + LTRIM(STR(nInner)) + "] "
ELSEIF cHook == "key"
   cCalls := cCalls + "key " + LTRIM(STR(LASTKEY())) + " "
ENDIF
RETURN nAns

* The number of items of a text of items separated by commas, and item i of it.
FUNCTION Count(c)
RETURN IIF(EMPTY(c), 0, LEN(c) - LEN(STRTRAN(c, ",", "")) + 1)

FUNCTION Nth(c, i)
LOCAL k
FOR k := 2 TO i
   c := SUBSTR(c, AT(",", c) + 1)
NEXT
RETURN IIF("," $ c, LEFT(c, AT(",", c) - 1), c)
