* vokrun.prg: the companion module of the runtime.
*
* The runtime looks these procedures up by name and calls them:
*   USERERROR  before the error screen, with six arguments: the error number, its
*              message, the operand text, the source name, the line and the procedure
*              name. Returning .F. ends the program without the error screen; any other
*              value shows it. This one always shows it.
*   USEREXIT   once, when the application ends. This one does nothing.
* An application that wants its own handling ships a module of its own under this name.

FUNCTION USERERROR
RETURN .T.

PROCEDURE USEREXIT
RETURN

* KLR_DIRFILE: one line of DIR. lHead is .T. for the listing of tables under the heading
* "Database Files    # Records    Last Update     Size": the record count and the date of
* the last update then come from the table's header (bytes 1-3 the date, 4-7 the count);
* otherwise the line holds the name, the size and the date of the last write. The runtime
* has set the colour and the line; this writes the entry and ends its line.
PROCEDURE KLR_DIRFILE(lHead, cName, nSize, dDate, cColor)
LOCAL h, cHdr := "", nRecs := 0, dUpd := dDate
IF lHead
   h := FOPEN(cName, 3)
   IF h > 0
      IF FREAD(h, @cHdr, 8) == 8
         nRecs := BIN2L(SUBSTR(cHdr, 5, 4))
         dUpd := KLR_HDRDATE(ASC(SUBSTR(cHdr, 2, 1)), ASC(SUBSTR(cHdr, 3, 1)), ASC(SUBSTR(cHdr, 4, 1)), dDate)
      ENDIF
      FCLOSE(h)
   ENDIF
   ?? PAD(cName, 15) + STR(nRecs, 12) + "    " + PAD(DTOC(dUpd), 12) + STR(nSize, 8)
ELSE
   ?? PAD(cName, 15) + STR(nSize, 12) + "    " + DTOC(dDate)
ENDIF
?
RETURN

* The date of a table header: a year count since 1900, a month and a day; a header that
* holds no valid date gives the file's own date.
FUNCTION KLR_HDRDATE(nYear, nMonth, nDay, dFile)
LOCAL d := STOD(STR(1900 + nYear, 4) + STRZERO(nMonth, 2) + STRZERO(nDay, 2))
RETURN IIF(EMPTY(d), dFile, d)

* KLR_TYPEF: TYPE's four operands, the file name, TO PRINTER, TO FILE and the name of
* that file. The file's bytes go to the console (and the printer with TO PRINTER) as they
* are, in blocks; with TO FILE they are also copied into the named file (".txt" when the
* name has no extension). The runtime has made sure that the file can be read.
PROCEDURE KLR_TYPEF(cFile, lPrinter, lToFile, cTarget)
LOCAL h, hOut := -1, cBuf := "", n, lWasPrint := SET("PRINT") == "ON"
h := FOPEN(cFile, 3)
IF h <= 0
   RETURN
ENDIF
IF lToFile .AND. .NOT. EMPTY(cTarget)
   IF .NOT. "." $ SUBSTR(cTarget, RAT("/", cTarget) + 1)
      cTarget := TRIM(cTarget) + ".txt"
   ENDIF
   hOut := FCREATE(cTarget)
ENDIF
IF lPrinter
   SET PRINT ON
ENDIF
DO WHILE .T.
   n := FREAD(h, @cBuf, 4096)
   IF n <= 0
      EXIT
   ENDIF
   ?? cBuf
   IF hOut > 0
      FWRITE(hOut, cBuf)
   ENDIF
ENDDO
IF lPrinter .AND. .NOT. lWasPrint
   SET PRINT OFF
ENDIF
FCLOSE(h)
IF hOut > 0
   FCLOSE(hOut)
ENDIF
RETURN

* KLR_SORT: SORT's work. cFile is the new table, aName the names of the key fields (an
* empty first name: no key, the records keep their order), aDesc their /D and aCase their
* /C switches, cAlias the area to sort ("" the current one). KLR_SORT_REG walks the
* command's scope over that area and calls KLR_SORT_PROC for each record, which notes the
* record's number and keys; the numbers are then put in key order by a merge sort, which
* keeps records of equal keys in the order they were walked, and the records are copied
* in that order, deletion marks included, into the new table of the source's structure.
PROCEDURE KLR_SORT(cFile, aName, aDesc, aCase, cAlias)
LOCAL nWas := SELECT(), nSrc, cSrc, nOut, i, j, k, nLo, nMid, nHi, nStep, nRoom, lDel, x
PRIVATE nKlrKeys := 0, nKlrCount := 0
IF .NOT. EMPTY(cAlias)
   SELECT (cAlias)
ENDIF
nSrc := SELECT()
cSrc := ALIAS()
DO WHILE nKlrKeys < LEN(aName)
   IF EMPTY(aName[nKlrKeys + 1])
      EXIT
   ENDIF
   nKlrKeys := nKlrKeys + 1
ENDDO
DECLARE aKlrName[IIF(nKlrKeys > 0, nKlrKeys, 1)], aKlrType[IIF(nKlrKeys > 0, nKlrKeys, 1)]
DECLARE aKlrDesc[IIF(nKlrKeys > 0, nKlrKeys, 1)], aKlrCase[IIF(nKlrKeys > 0, nKlrKeys, 1)]
FOR j := 1 TO nKlrKeys
   aKlrName[j] := aName[j]
   aKlrType[j] := VTYPE(aName[j])
   aKlrDesc[j] := aDesc[j]
   aKlrCase[j] := aCase[j]
NEXT
nRoom := IIF(RECCOUNT() > 0, RECCOUNT(), 1)
DECLARE aKlrRec[nRoom], aKlrKey[nRoom * IIF(nKlrKeys > 0, nKlrKeys, 1)]
x := KLR_SORT_REG()
nRoom := IIF(nKlrCount > 0, nKlrCount, 1)
DECLARE aIdx[nRoom], aTmp[nRoom]
FOR i := 1 TO nKlrCount
   aIdx[i] := i
NEXT
nStep := 1
DO WHILE nStep < nKlrCount .AND. nKlrKeys > 0
   nLo := 1
   DO WHILE nLo <= nKlrCount
      nMid := IIF(nLo + nStep <= nKlrCount, nLo + nStep, nKlrCount + 1)
      nHi := IIF(nLo + 2 * nStep <= nKlrCount, nLo + 2 * nStep, nKlrCount + 1)
      i := nLo
      j := nMid
      k := nLo
      DO WHILE i < nMid .OR. j < nHi
         IF j >= nHi .OR. (i < nMid .AND. .NOT. KLR_SORT_AFTER(aIdx[i], aIdx[j]))
            aTmp[k] := aIdx[i]
            i := i + 1
         ELSE
            aTmp[k] := aIdx[j]
            j := j + 1
         ENDIF
         k := k + 1
      ENDDO
      nLo := nHi
   ENDDO
   FOR i := 1 TO nKlrCount
      aIdx[i] := aTmp[i]
   NEXT
   nStep := nStep * 2
ENDDO
COPY STRUCTURE TO (cFile)
SELECT 0
USE (cFile) EXCLUSIVE ALIAS KLRSORTED
nOut := SELECT()
FOR i := 1 TO nKlrCount
   SELECT (nSrc)
   GOTO aKlrRec[aIdx[i]]
   lDel := DELETED()
   SELECT (nOut)
   APPEND BLANK
   FOR j := 1 TO FCOUNT()
      x := REPLACE(FIELD(j), cSrc + "->" + FIELD(j))
   NEXT
   IF lDel
      DELETE
   ENDIF
NEXT
USE
SELECT (nWas)
RETURN

* KLR_SORT_PROC: one record of the sorted scope, current in the area being sorted: its
* number and its keys (texts upper-cased under /C, logicals as 0 and 1) are noted.
PROCEDURE KLR_SORT_PROC
LOCAL j, x
nKlrCount := nKlrCount + 1
IF nKlrCount > LEN(aKlrRec)
   x := AREDIM(aKlrRec, nKlrCount * 2)
   x := AREDIM(aKlrKey, nKlrCount * 2 * IIF(nKlrKeys > 0, nKlrKeys, 1))
ENDIF
aKlrRec[nKlrCount] := RECNO()
FOR j := 1 TO nKlrKeys
   x := FIELDCONT(aKlrName[j])
   IF aKlrType[j] == "L"
      x := IIF(x, 1, 0)
   ELSEIF aKlrType[j] == "C" .AND. aKlrCase[j]
      x := UPPER(x)
   ENDIF
   aKlrKey[(nKlrCount - 1) * nKlrKeys + j] := x
NEXT
RETURN

* KLR_SORT_AFTER: .T. when the noted record nA sorts after the noted record nB, key by key
* (a /D key the other way round).
FUNCTION KLR_SORT_AFTER(nA, nB)
LOCAL j, x, y
FOR j := 1 TO nKlrKeys
   x := aKlrKey[(nA - 1) * nKlrKeys + j]
   y := aKlrKey[(nB - 1) * nKlrKeys + j]
   IF .NOT. (x == y)
      RETURN IIF(aKlrDesc[j], x < y, x > y)
   ENDIF
NEXT
RETURN .F.
