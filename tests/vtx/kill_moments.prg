* Kills at named moments (RUN kill -9 $PPID) and what the next program finds.
* "fill": 200 records, record 1 with a 1,000-byte memo, indexes on NAME and ID.
* "key": replaces the key of record 5 and moves on to record 6, then is killed (exclusive:
* the record is written by the move, the index pages are not).
* "memo E|S": replaces VER and the memo of record 1, then is killed before COMMIT.
* "index N": INDEX ON over the existing name index, killed at the Nth evaluation of its key
* (1: the first, before the file is written; more: while it is built).
* "zap": ZAP with the indexes closed, three records appended.
* "check": record 1's VER and memo length, then a walk of each order ("clean" when each
* meets every record once, in key order). "order": USE ... INDEX ... ORDER 2, REINDEX, the
* same check; "rebuild": REINDEX first.
PARAMETERS cWhat, cMode
LOCAL aN := {"ID", "NAME", "VER", "NOTE"}, aT := {"N", "C", "N", "M"}, aL := {6, 10, 2, 10}, aD := {0, 0, 0, 0}
LOCAL i
PUBLIC nKillAt := 0, nCalls := 0
DO CASE
CASE cWhat == "fill"
   CREATE mom FIELDS aN, aT, aL, aD
   USE mom EXCLUSIVE
   FOR i := 1 TO 200
      APPEND BLANK
      REPLACE ID WITH i, NAME WITH STR(i * 37 % 211, 10), VER WITH 1
   NEXT
   GO 1
   REPLACE NOTE WITH REPLICATE("a", 1000)
   INDEX ON NAME TO momn
   INDEX ON ID TO momi
   QUIT
CASE cWhat == "key"
   USE mom EXCLUSIVE INDEX momn, momi
   GO 5
   REPLACE NAME WITH IIF(ID == 9999, "yyy", "zzz"), ID WITH IIF(ID == 9999, 9998, 9999)
   GO 6
   RUN kill -9 $PPID
CASE cWhat == "memo"
   IF cMode == "S"
      USE mom SHARED
      GO 1
      DO WHILE !RLOCK()
      ENDDO
   ELSE
      USE mom EXCLUSIVE
      GO 1
   ENDIF
   REPLACE VER WITH 2, NOTE WITH "version 2"
   RUN kill -9 $PPID
CASE cWhat == "index"
   USE mom EXCLUSIVE
   nKillAt := VAL(cMode)
   INDEX ON killkey(NAME) TO momn
   QUIT
CASE cWhat == "zap"
   USE mom EXCLUSIVE
   ZAP
   FOR i := 1 TO 3
      APPEND BLANK
      REPLACE ID WITH i, NAME WITH STR(i, 10), VER WITH 1
   NEXT
   QUIT
CASE cWhat == "order"
   USE mom EXCLUSIVE INDEX momn, momi ORDER 2
   REINDEX
OTHERWISE
   USE mom EXCLUSIVE INDEX momn, momi
   IF cWhat == "rebuild"
      REINDEX
   ENDIF
ENDCASE
SET ORDER TO 0
GO 1
i := STR(VER, 1) + " " + LTRIM(STR(LEN(NOTE)))
?? i, walk(1), walk(2)

* "clean" when order n meets every record once, in key order.
FUNCTION walk
PARAMETERS nOrder
LOCAL nSeen := 0, xLast, lOk := .T.
SET ORDER TO nOrder
GO TOP
xLast := IIF(nOrder == 1, NAME, ID)
DO WHILE !EOF()
   nSeen := nSeen + 1
   IF IIF(nOrder == 1, NAME < xLast, ID < xLast)
      lOk := .F.
   ENDIF
   xLast := IIF(nOrder == 1, NAME, ID)
   SKIP
ENDDO
RETURN IIF(nSeen == RECCOUNT() .AND. lOk, "clean", "wrong")

* A key that kills its program at the evaluation nKillAt names (never when it is 0).
FUNCTION killkey
PARAMETERS cKey
nCalls := nCalls + 1
IF nCalls == nKillAt
   RUN kill -9 $PPID
ENDIF
RETURN cKey
