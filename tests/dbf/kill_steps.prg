* A table of 40 records with memo texts of one to three blocks (rewritten once, so the memo
* file holds abandoned blocks), every fourth record deleted, and indexes on NAME and ID. The
* driver script kills one operation on it before each of its file writes in turn.
* "fill": makes the table and its indexes, and the tables an earlier COPY TO and SORT made
* of its first 10 records (stepc, steps2).
* "run OP": opens the table as the operation needs it and runs it: "pack", "zap" (indexes
* open), "copy" (COPY TO stepc), "sort" (SORT TO steps2 ON NAME), "index" (INDEX ON over
* the existing name index), "reindex".
* "table OP": prints "ok" when the table holds what the operation may leave: every record
* with its own fields, deletion mark and memo text, and the 40 records (after PACK: the 40
* or the 30 live ones; after ZAP: the 40 or none).
* "target FILE": the same for a table COPY TO or SORT made: "ok" when it holds the 40
* records, or the 10 of the earlier one; a table that does not open ends the program with
* its error.
* "order": opens the indexes ("rebuild": REINDEX first) and prints "ok" when each order
* meets every record once, in key order, and SEEK finds each record by its key.
PARAMETERS cWhat, cOp
LOCAL aN := {"ID", "NAME", "NOTE"}, aT := {"N", "C", "M"}, aL := {6, 10, 10}, aD := {0, 0, 0}
LOCAL i
DO CASE
CASE cWhat == "fill"
   CREATE steps FIELDS aN, aT, aL, aD
   USE steps EXCLUSIVE
   FOR i := 1 TO 40
      APPEND BLANK
      REPLACE ID WITH i, NAME WITH name_of(i), NOTE WITH "first"
   NEXT
   FOR i := 1 TO 40
      GO i
      REPLACE NOTE WITH text_of(i)
      IF i % 4 == 0
         DELETE
      ENDIF
   NEXT
   INDEX ON NAME TO stepn
   INDEX ON ID TO stepi
   COPY TO stepc FOR ID <= 10
   SORT TO steps2 ON NAME FOR ID <= 10
CASE cWhat == "run"
   IF cOp == "pack" .OR. cOp == "zap" .OR. cOp == "reindex"
      USE steps EXCLUSIVE INDEX stepn, stepi
   ELSE
      USE steps EXCLUSIVE
   ENDIF
   DO CASE
   CASE cOp == "pack"
      PACK
   CASE cOp == "zap"
      ZAP
   CASE cOp == "copy"
      COPY TO stepc
   CASE cOp == "sort"
      SORT TO steps2 ON NAME
   CASE cOp == "index"
      INDEX ON NAME TO stepn
   OTHERWISE
      REINDEX
   ENDCASE
CASE cWhat == "table"
   USE steps EXCLUSIVE
   ?? verdict(IIF(cOp == "pack", 30, IIF(cOp == "zap", 0, 40)))
CASE cWhat == "target"
   USE (cOp) EXCLUSIVE
   ?? verdict(10)
OTHERWISE
   USE steps EXCLUSIVE INDEX stepn, stepi
   IF cWhat == "rebuild"
      REINDEX
   ENDIF
   ?? IIF(walk(1) .AND. walk(2), "ok", "wrong")
ENDCASE
QUIT

FUNCTION name_of
PARAMETERS n
RETURN STR(n * 37 % 41, 10)

FUNCTION text_of
PARAMETERS n
RETURN REPLICATE(CHR(65 + n % 26), 20 + n * 53 % 1200)

* "ok" when the current table holds its 40 records, or nOther records (the live ones when
* it is 30), each whole; else what is wrong.
FUNCTION verdict
PARAMETERS nOther
LOCAL nSeen := 0, cWrong := "", cSeen := SPACE(40)
IF RECCOUNT() != 40 .AND. RECCOUNT() != nOther
   RETURN "wrong count " + LTRIM(STR(RECCOUNT()))
ENDIF
GO TOP
DO WHILE !EOF() .AND. EMPTY(cWrong)
   nSeen := nSeen + 1
   IF ID < 1 .OR. ID > 40 .OR. NAME != name_of(ID) .OR. NOTE != text_of(ID) .OR. DELETED() != (ID % 4 == 0)
      cWrong := "wrong record " + LTRIM(STR(RECNO()))
   ELSEIF SUBSTR(cSeen, ID, 1) != " "
      cWrong := "record twice " + LTRIM(STR(RECNO()))
   ELSE
      cSeen := STUFF(cSeen, ID, 1, "x")
   ENDIF
   IF RECCOUNT() == 30 .AND. ID % 4 == 0
      cWrong := "deleted record kept " + LTRIM(STR(RECNO()))
   ENDIF
   SKIP
ENDDO
RETURN IIF(EMPTY(cWrong) .AND. nSeen != RECCOUNT(), "wrong walk", IIF(EMPTY(cWrong), "ok", cWrong))

* .T. when order n meets every record once, in key order, and SEEK finds each by its key.
FUNCTION walk
PARAMETERS nOrder
LOCAL nSeen := 0, xLast, lOk := .T., nRec
SET ORDER TO nOrder
GO TOP
xLast := IIF(nOrder == 1, NAME, ID)
DO WHILE !EOF()
   nSeen := nSeen + 1
   IF IIF(nOrder == 1, NAME < xLast, ID < xLast)
      lOk := .F.
   ENDIF
   xLast := IIF(nOrder == 1, NAME, ID)
   nRec := RECNO()
   SEEK xLast
   IF !FOUND() .OR. RECNO() != nRec
      lOk := .F.
   ENDIF
   SKIP
ENDDO
RETURN nSeen == RECCOUNT() .AND. lOk
