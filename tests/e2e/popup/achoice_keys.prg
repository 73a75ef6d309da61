* ACHOICE driven by keys, one case a row: the items, the selectable argument, the start,
* SET WRAP and SET CONFIRM, the hot letters, the keys typed (achoice_keys.keys, one line a
* case) and the number returned. The window has three rows.
PRIVATE cLog := ""
PRIVATE aAbc := {"Alpha", "Bravo", "Charlie"}
PRIVATE aTen := {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"}
PRIVATE aMid := {.T., .F., .T.}, aNone := {.F., .F., .F.}, aHalf := {.T.}
PRIVATE aLast := {.T., .T., .F.}, aFourth := {.T., .T., .T., .F.}
PRIVATE aExpr := {".T.", "1 == 2", "LEN('x') = 1"}, aBad := {"", "1 +", ".T."}
PRIVATE aFruit := {"Apple", "Banana", "Avocado", "apricot"}
PRIVATE aCed := {"Sim", CHR(135) + "edilha", "N" + CHR(132) + "o"}
PRIVATE aNum := {"One", "Two", "Three", 4, "Five"}
PRIVATE aOpen := {"Open", "Close"}, aHot := {"p", "l"}, aEmpty := {}
Case("Down, Enter"                   , aAbc  ,        ,  1, .F., .F.)
Case("Esc leaves with 0"             , aAbc  ,        ,  2, .F., .F.)
Case("Left leaves with 0"            , aAbc  ,        ,  2, .F., .F.)
Case("Right leaves with 0"           , aAbc  ,        ,  2, .F., .F.)
Case("Ctrl+S leaves with 0"          , aAbc  ,        ,  2, .F., .F.)
Case("Ctrl+D leaves with 0"          , aAbc  ,        ,  2, .F., .F.)
Case("the second disabled"           , aAbc  , aMid   ,  1, .F., .F.)
Case("start on a disabled item"      , aAbc  , aMid   ,  2, .F., .F.)
Case("selectable entries run out"    , aAbc  , aHalf  ,  1, .F., .F.)
Case("expression .F. disables"       , aAbc  , aExpr  ,  1, .F., .F.)
Case("texts that do not compile"     , aAbc  , aBad   ,  1, .F., .F.)
Case("none selectable"               , aAbc  , aNone  ,  1, .F., .F.)
Case("selectable .F."                , aAbc  , .F.    ,  1, .F., .F.)
Case("selectable a text: all"        , aAbc  , "xyz"  ,  1, .F., .F.)
Case("Up at first, no wrap"          , aAbc  ,        ,  1, .F., .F.)
Case("Up at first, wrap"             , aAbc  ,        ,  1, .T., .F.)
Case("Down at last, no wrap"         , aAbc  ,        ,  3, .F., .F.)
Case("Down at last, wrap"            , aAbc  ,        ,  3, .T., .F.)
Case("wrap past a disabled last"     , aAbc  , aLast  ,  1, .T., .F.)
Case("start 0 counts as 1"           , aAbc  ,        ,  0, .F., .F.)
Case("start past the last"           , aAbc  ,        ,  9, .F., .F.)
Case("Ctrl+X Ctrl+X Ctrl+E"          , aAbc  ,        ,  1, .F., .F.)
Case("Home, End"                     , aTen  ,        ,  5, .F., .F.)
Case("Ctrl+F, Ctrl+A"                , aTen  ,        ,  5, .F., .F.)
Case("Ctrl+PgDn, Ctrl+PgUp, Down"    , aTen  ,        ,  5, .F., .F.)
Case("PgDn"                          , aTen  ,        ,  1, .F., .F.)
Case("PgDn to the last page"         , aTen  ,        ,  1, .F., .F.)
Case("PgUp from the end"             , aTen  ,        , 10, .F., .F.)
Case("PgUp on the first page"        , aTen  ,        ,  2, .F., .F.)
Case("Ctrl+C, Ctrl+R, Ctrl+C"        , aTen  ,        ,  1, .F., .F.)
Case("PgDn onto a disabled element"  , aTen  , aFourth,  1, .F., .F.)
Case("hot b selects at once"         , aAbc  ,        ,  1, .F., .F.)
Case("hot B, upper case"             , aAbc  ,        ,  1, .F., .F.)
Case("hot b, confirm: the bar moves" , aAbc  ,        ,  1, .F., .T.)
Case("hot of the current, confirm"   , aAbc  ,        ,  1, .F., .T.)
Case("hot a from the current on"     , aFruit,        ,  2, .F., .F.)
Case("hot a a, confirm, wrapping"    , aFruit,        ,  4, .F., .T.)
Case("hot letter of a disabled item" , aAbc  , aMid   ,  1, .F., .F.)
Case("unknown letter, then Enter"    , aAbc  ,        ,  2, .F., .F.)
Case("hot letter, code page 860"     , aCed  ,        ,  1, .F., .F.)
Case("hot-letter array"              , aOpen ,        ,  1, .F., .F., aHot)
Case("a first letter not hot"        , aOpen ,        ,  1, .F., .F., aHot)
Case("a numeric 4th element"         , aNum  ,        ,  1, .F., .F.)
Case("other keys do nothing"         , aAbc  ,        ,  2, .F., .F.)
Case("an empty array"                , aEmpty,        ,  1, .F., .F.)
CLEAR
? cLog

PROCEDURE Case(cName, aItems, xSel, nStart, lWrap, lConfirm, aHotLetters)
LOCAL n
SET WRAP (lWrap)
SET CONFIRM (lConfirm)
CLEAR
n := ACHOICE(5, 10, 7, 30, aItems, xSel, "", nStart, , aHotLetters)
cLog := cLog + LEFT(cName + SPACE(32), 32) + STR(n, 3) + CHR(13) + CHR(10)
RETURN
