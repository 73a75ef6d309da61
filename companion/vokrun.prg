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
