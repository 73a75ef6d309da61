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
* /C switches, cAlias the area to sort ("" the current one). KLR_SORT_OPEN makes the new
* table, of the source's structure and through the source's driver; KLR_SORT_REG walks the
* command's scope over the source, sorts the records by the command's keys (equal keys in
* the order they were walked) and makes each current in that order for KLR_SORT_PROC,
* which copies it, deletion mark included, into the new table.
PROCEDURE KLR_SORT(cFile, aName, aDesc, aCase, cAlias)
LOCAL nWas := SELECT(), x
PRIVATE nKlrSrc, cKlrSrc, nKlrSorted
IF .NOT. EMPTY(cAlias)
   SELECT (cAlias)
ENDIF
nKlrSrc := SELECT()
cKlrSrc := ALIAS()
x := KLR_SORT_OPEN()
nKlrSorted := SELECT()
SELECT (nKlrSrc)
x := KLR_SORT_REG()
SELECT (nKlrSorted)
USE
SELECT (nWas)
RETURN

* KLR_SORT_PROC: the next record in key order, current in the area being sorted, appended
* to the new table.
PROCEDURE KLR_SORT_PROC
LOCAL j, x, lDel := DELETED()
SELECT (nKlrSorted)
APPEND BLANK
FOR j := 1 TO FCOUNT()
   x := REPLACE(FIELD(j), cKlrSrc + "->" + FIELD(j))
NEXT
IF lDel
   DELETE
ENDIF
SELECT (nKlrSrc)
RETURN

* ---- LABEL FORM and REPORT FORM ----
*
* Both print the records of the area (the IN alias, else the current one) that the
* command's scope, WHILE and FOR let through (ALL when none is given; SET DELETED and a
* filter apply): KLR_FORM_REG walks them and calls KLR_LABEL_PROC or KLR_REPORT_PROC for
* each. Output goes to the console, with TO PRINTER also to the printer, and with TO FILE
* also into that text file (".txt" when the name has none).
*
* A form file is a text file of lines ending in LF (CR bytes are ignored). Its first line
* is the form's signature, "VOKLABEL" or "VOKREPORT"; every other line starts with a
* letter and "|", and its parts are separated by "|" (the last part of a line that ends in
* an expression runs to the end of the line, "|" included). Empty lines are passed over.
*
* A label form (".lbl" when the name has none):
*   L|height|width|left margin|lines between labels|blanks between labels|labels across
*   R|expression          one line of the label, as many as the label is high (at most);
*                         a line without an expression stays empty
* A report form (".frm" when the name has none):
*   P|page width|lines per page (0: one page)|left margin
*   T|title               a title line, centred on the page width (as many as wanted)
*   G|expression|heading  the group: a subtotal when the expression's value changes
*   C|width|decimals|Y or N|heading|expression   one column; Y totals it
* An unknown letter, a missing number or one above 255, a label wider than 255 columns, a
* label without lines or a report without columns makes the form unusable: the command
* ends with error 4 naming the file.

* Raises a run-time error (error 4, "invalid parameter type") whose operand is cWhat:
* FIELDCONT refuses a text that names nothing with exactly that error.
PROCEDURE KLR_FORM_ERROR(cWhat)
LOCAL x := FIELDCONT(cWhat)
RETURN

* The lines of a form file into the caller's PRIVATE array aKlrLine (nKlrLines of them),
* its signature line checked and left out.
PROCEDURE KLR_FORM_READ(cForm, cExt, cSign)
LOCAL cName := TRIM(cForm), cText, n, i
IF .NOT. "." $ SUBSTR(cName, RAT("/", cName) + 1)
   cName := cName + cExt
ENDIF
IF .NOT. FILE(cName)
   KLR_FORM_ERROR("form file not found: " + cName)
ENDIF
cText := STRTRAN(MEMOREAD(cName), CHR(13), "")
IF .NOT. RIGHT(cText, 1) == CHR(10)
   cText := cText + CHR(10)
ENDIF
IF .NOT. LEFT(cText, LEN(cSign) + 1) == cSign + CHR(10)
   KLR_FORM_ERROR("not a form file of its kind: " + cName)
ENDIF
cText := SUBSTR(cText, LEN(cSign) + 2)
nKlrLines := 0
FOR i := 1 TO LEN(cText)
   IF SUBSTR(cText, i, 1) == CHR(10)
      nKlrLines := nKlrLines + 1
   ENDIF
NEXT
n := AREDIM(aKlrLine, IIF(nKlrLines > 0, nKlrLines, 1))
FOR i := 1 TO nKlrLines
   n := AT(CHR(10), cText)
   aKlrLine[i] := LEFT(cText, n - 1)
   cText := SUBSTR(cText, n + 1)
NEXT
cKlrForm := cName
RETURN

* Part n (from 1) of a form line, its parts separated by "|"; with lRest the part and all
* that follows it. "" when the line has fewer parts.
FUNCTION KLR_FORM_PART(cLine, n, lRest)
LOCAL i, k
FOR i := 1 TO n - 1
   k := AT("|", cLine)
   IF k == 0
      RETURN ""
   ENDIF
   cLine := SUBSTR(cLine, k + 1)
NEXT
k := AT("|", cLine)
IF lRest .OR. k == 0
   RETURN cLine
ENDIF
RETURN LEFT(cLine, k - 1)

* Part n of a form line as a whole number from nLow to 255; a part that is missing or not
* such a number makes the form unusable. No count of a form can be larger: the print head
* counts its rows and columns in a byte, so no line, label or page is wider or longer.
FUNCTION KLR_FORM_NUMBER(cLine, n, nLow)
LOCAL c := ALLTRIM(KLR_FORM_PART(cLine, n, .F.)), i
IF EMPTY(c)
   KLR_FORM_ERROR("form line without a number: " + cKlrForm + ": " + cLine)
ENDIF
FOR i := 1 TO LEN(c)
   IF .NOT. SUBSTR(c, i, 1) $ "0123456789"
      KLR_FORM_ERROR("form line without a number: " + cKlrForm + ": " + cLine)
   ENDIF
NEXT
IF VAL(c) < nLow .OR. VAL(c) > 255
   KLR_FORM_ERROR("form number out of range: " + cKlrForm + ": " + cLine)
ENDIF
RETURN VAL(c)

* A value as the forms show it: texts as they are, numbers at the width with the
* decimals given (without a width, as STR gives them, leading blanks dropped), dates by
* SET DATE, logicals as .T. and .F.; NIL as an empty text.
FUNCTION KLR_FORM_SHOW(x, nWidth, nDec)
LOCAL cType := KLR_FORM_KIND(x)
IF cType == "C" .OR. cType == "M"
   RETURN x
ELSEIF cType == "N"
   RETURN IIF(nWidth > 0, STR(x, nWidth, nDec), LTRIM(STR(x)))
ELSEIF cType == "D"
   RETURN DTOC(x)
ELSEIF cType == "L"
   RETURN IIF(x, ".T.", ".F.")
ENDIF
RETURN ""

* The type letter of a value.
FUNCTION KLR_FORM_KIND(x)
RETURN TYPE("x")

* Opens the outputs of a form command: TO PRINTER turns SET PRINT on, TO FILE creates
* the file (kept in nKlrOut, -1 for none).
PROCEDURE KLR_FORM_OPEN(lPrinter, cFile)
LOCAL cName := IIF(EMPTY(cFile), "", TRIM(cFile))
nKlrOut := -1
lKlrPrint := SET("PRINT") == "ON"
IF .NOT. EMPTY(cName)
   IF .NOT. "." $ SUBSTR(cName, RAT("/", cName) + 1)
      cName := cName + ".txt"
   ENDIF
   nKlrOut := FCREATE(cName)
   IF nKlrOut <= 0
      KLR_FORM_ERROR("can not create the file: " + cName)
   ENDIF
ENDIF
IF lPrinter
   SET PRINT ON
ENDIF
RETURN

PROCEDURE KLR_FORM_CLOSE
IF nKlrOut > 0
   FCLOSE(nKlrOut)
ENDIF
IF .NOT. lKlrPrint
   SET PRINT OFF
ENDIF
RETURN

* One output line of a form command, on every output.
PROCEDURE KLR_FORM_PUT(cLine)
? cLine
IF nKlrOut > 0
   FWRITE(nKlrOut, cLine + CHR(13) + CHR(10))
ENDIF
RETURN

* KLR_LABEL: LABEL FORM. cForm names the label form; lSample prints one row of labels
* of asterisks first; lPrinter and cFile are TO PRINTER and TO FILE; cAlias the area.
* Labels are printed nAcross side by side, each as high as the form says; a row that
* the records do not fill has fewer labels.
PROCEDURE KLR_LABEL(cForm, lSample, lPrinter, cFile, cAlias, lCompat)
LOCAL nWas := SELECT(), nHeight := 0, nWidth := 0, nMargin := 0, nBetween := 0, nSpaces := 0
LOCAL nAcross := 1, nRows := 0, i, j, k, cOut, cKind, x
PRIVATE aKlrLine[1], nKlrLines := 0, cKlrForm := "", nKlrOut := -1, lKlrPrint := .F., cKlrExpr := ""
PRIVATE nKlrUsed := 0
KLR_FORM_READ(cForm, ".lbl", "VOKLABEL")
FOR i := 1 TO nKlrLines
   cKind := LEFT(aKlrLine[i], 2)
   IF cKind == "L|"
      nHeight := KLR_FORM_NUMBER(aKlrLine[i], 2, 1)
      nWidth := KLR_FORM_NUMBER(aKlrLine[i], 3, 1)
      nMargin := KLR_FORM_NUMBER(aKlrLine[i], 4, 0)
      nBetween := KLR_FORM_NUMBER(aKlrLine[i], 5, 0)
      nSpaces := KLR_FORM_NUMBER(aKlrLine[i], 6, 0)
      nAcross := KLR_FORM_NUMBER(aKlrLine[i], 7, 1)
   ELSEIF cKind == "R|"
      nRows := nRows + 1
   ELSEIF .NOT. EMPTY(aKlrLine[i])
      KLR_FORM_ERROR("unknown form line: " + cKlrForm + ": " + aKlrLine[i])
   ENDIF
NEXT
IF nHeight == 0 .OR. nRows == 0 .OR. nRows > nHeight
   KLR_FORM_ERROR("label form without its size or lines: " + cKlrForm)
ENDIF
IF nMargin + nAcross * nWidth + (nAcross - 1) * nSpaces > 255
   KLR_FORM_ERROR("label form wider than a line: " + cKlrForm)
ENDIF
PRIVATE aKlrExpr[nRows], aKlrCell[nAcross * nHeight], nKlrHeight := nHeight, nKlrWidth := nWidth
PRIVATE nKlrLMargin := nMargin, nKlrBetween := nBetween, nKlrSpaces := nSpaces, nKlrAcross := nAcross
PRIVATE nKlrRows := nRows
j := 0
FOR i := 1 TO nKlrLines
   IF LEFT(aKlrLine[i], 2) == "R|"
      j := j + 1
      aKlrExpr[j] := ALLTRIM(KLR_FORM_PART(aKlrLine[i], 2, .T.))
   ENDIF
NEXT
IF .NOT. EMPTY(cAlias)
   SELECT (cAlias)
ENDIF
KLR_FORM_OPEN(lPrinter, cFile)
IF lSample
   FOR i := 1 TO nHeight
      cOut := SPACE(nMargin)
      FOR k := 1 TO nAcross
         cOut := cOut + REPLICATE("*", nWidth) + IIF(k < nAcross, SPACE(nSpaces), "")
      NEXT
      KLR_FORM_PUT(cOut)
   NEXT
   FOR i := 1 TO nBetween
      KLR_FORM_PUT("")
   NEXT
ENDIF
x := KLR_FORM_REG()
IF nKlrUsed > 0
   KLR_LABEL_ROW()
ENDIF
KLR_FORM_CLOSE()
SELECT (nWas)
RETURN

* KLR_LABEL_PROC: the label of the current record into the row being filled; a full row is
* printed.
PROCEDURE KLR_LABEL_PROC
LOCAL i, x
nKlrUsed := nKlrUsed + 1
FOR i := 1 TO nKlrHeight
   x := ""
   IF i <= nKlrRows .AND. .NOT. EMPTY(aKlrExpr[i])
      cKlrExpr := aKlrExpr[i]
      x := ALLTRIM(KLR_FORM_SHOW(&cKlrExpr, 0, 0))
   ENDIF
   aKlrCell[(nKlrUsed - 1) * nKlrHeight + i] := x
NEXT
IF nKlrUsed == nKlrAcross
   KLR_LABEL_ROW()
ENDIF
RETURN

* One row of nKlrUsed labels side by side, and the lines between label rows.
PROCEDURE KLR_LABEL_ROW
LOCAL i, k, cOut
FOR i := 1 TO nKlrHeight
   cOut := SPACE(nKlrLMargin)
   FOR k := 1 TO nKlrUsed
      cOut := cOut + PAD(aKlrCell[(k - 1) * nKlrHeight + i], nKlrWidth) + IIF(k < nKlrUsed, SPACE(nKlrSpaces), "")
   NEXT
   KLR_FORM_PUT(RTRIM(cOut))
NEXT
FOR i := 1 TO nKlrBetween
   KLR_FORM_PUT("")
NEXT
nKlrUsed := 0
RETURN

* KLR_REPORT: REPORT FORM. cForm names the report form; cHeading is the HEADING text,
* centred under the title; lSummary leaves the record lines out (subtotals and totals
* stay); lPrinter and cFile are TO PRINTER and TO FILE; lNoEject leaves out the form feed
* that starts the report on the printer or in the file (another one ends it); lPlain
* prints the title and the column headings once, without page numbers, dates, page breaks
* and form feeds; cAlias the area. lCompressed has no effect on text output. A page break
* is a form feed on the printer and in the file and a blank line on the console.
PROCEDURE KLR_REPORT(cForm, cHeading, lSummary, lPrinter, lNoEject, lPlain, cFile, lCompressed, cAlias, lCompat)
LOCAL nWas := SELECT(), nPageWidth := 80, nPageLines := 0, i, j, nTitles := 0, nCols := 0
LOCAL cKind, lTotals := .F., cGroup := "", cGroupHead := "", x
PRIVATE aKlrLine[1], nKlrLines := 0, cKlrForm := "", nKlrOut := -1, lKlrPrint := .F., cKlrExpr := ""
PRIVATE nKlrMargin := 0, nKlrLine := 0, nKlrPage := 0, lKlrFirst := .T., cKlrLast := ""
KLR_FORM_READ(cForm, ".frm", "VOKREPORT")
FOR i := 1 TO nKlrLines
   cKind := LEFT(aKlrLine[i], 2)
   IF cKind == "P|"
      nPageWidth := KLR_FORM_NUMBER(aKlrLine[i], 2, 1)
      nPageLines := KLR_FORM_NUMBER(aKlrLine[i], 3, 0)
      nKlrMargin := KLR_FORM_NUMBER(aKlrLine[i], 4, 0)
   ELSEIF cKind == "T|"
      nTitles := nTitles + 1
   ELSEIF cKind == "G|"
      cGroup := ALLTRIM(KLR_FORM_PART(aKlrLine[i], 2, .F.))
      cGroupHead := KLR_FORM_PART(aKlrLine[i], 3, .T.)
   ELSEIF cKind == "C|"
      nCols := nCols + 1
   ELSEIF .NOT. EMPTY(aKlrLine[i])
      KLR_FORM_ERROR("unknown form line: " + cKlrForm + ": " + aKlrLine[i])
   ENDIF
NEXT
IF nCols == 0
   KLR_FORM_ERROR("report form without columns: " + cKlrForm)
ENDIF
PRIVATE aKlrWidth[nCols], aKlrDec[nCols], aKlrTotal[nCols], aKlrHead[nCols], aKlrCol[nCols]
PRIVATE aKlrSub[nCols], aKlrSum[nCols], aKlrTitle[IIF(nTitles > 0, nTitles, 1)], nKlrTitles := nTitles
PRIVATE nKlrPageWidth := nPageWidth, cKlrHeading := IIF(EMPTY(cHeading), "", cHeading)
j := 0
nTitles := 0
FOR i := 1 TO nKlrLines
   cKind := LEFT(aKlrLine[i], 2)
   IF cKind == "C|"
      j := j + 1
      aKlrWidth[j] := KLR_FORM_NUMBER(aKlrLine[i], 2, 1)
      aKlrDec[j] := KLR_FORM_NUMBER(aKlrLine[i], 3, 0)
      aKlrTotal[j] := UPPER(ALLTRIM(KLR_FORM_PART(aKlrLine[i], 4, .F.))) == "Y"
      aKlrHead[j] := KLR_FORM_PART(aKlrLine[i], 5, .F.)
      aKlrCol[j] := ALLTRIM(KLR_FORM_PART(aKlrLine[i], 6, .T.))
      aKlrSub[j] := 0
      aKlrSum[j] := 0
      lTotals := lTotals .OR. aKlrTotal[j]
   ELSEIF cKind == "T|"
      nTitles := nTitles + 1
      aKlrTitle[nTitles] := KLR_FORM_PART(aKlrLine[i], 2, .T.)
   ENDIF
NEXT
IF .NOT. EMPTY(cAlias)
   SELECT (cAlias)
ENDIF
KLR_FORM_OPEN(lPrinter, cFile)
IF .NOT. lNoEject .AND. .NOT. lPlain
   KLR_REP_FEED(.F.)
ENDIF
KLR_REP_HEAD(lPlain)
PRIVATE cKlrGroup := cGroup, cKlrGroupHead := cGroupHead, lKlrTotals := lTotals, lKlrSummary := lSummary
PRIVATE lKlrPlain := lPlain, nKlrPageLines := nPageLines
x := KLR_FORM_REG()
IF lTotals
   IF .NOT. EMPTY(cGroup) .AND. .NOT. lKlrFirst
      KLR_REP_TOTALS("** Subtotal **", .T., lPlain, nPageLines)
   ENDIF
   KLR_REP_TOTALS("*** Total ***", .F., lPlain, nPageLines)
ENDIF
IF .NOT. lPlain
   KLR_REP_FEED(.F.)
ENDIF
KLR_FORM_CLOSE()
SELECT (nWas)
RETURN

* KLR_REPORT_PROC: the current record's line of the report, after the subtotals of the
* group it ends and the heading of the group it starts.
PROCEDURE KLR_REPORT_PROC
LOCAL j, cValue, cOut := ""
IF .NOT. EMPTY(cKlrGroup)
   cKlrExpr := cKlrGroup
   cValue := KLR_FORM_SHOW(&cKlrExpr, 0, 0)
   IF lKlrFirst .OR. .NOT. cValue == cKlrLast
      IF .NOT. lKlrFirst .AND. lKlrTotals
         KLR_REP_TOTALS("** Subtotal **", .T., lKlrPlain, nKlrPageLines)
      ENDIF
      KLR_REP_LINE("** " + cKlrGroupHead + " " + ALLTRIM(cValue), lKlrPlain, nKlrPageLines)
      cKlrLast := cValue
   ENDIF
ENDIF
lKlrFirst := .F.
FOR j := 1 TO LEN(aKlrCol)
   cKlrExpr := aKlrCol[j]
   cValue := &cKlrExpr
   IF aKlrTotal[j] .AND. KLR_FORM_KIND(cValue) == "N"
      aKlrSub[j] := aKlrSub[j] + cValue
      aKlrSum[j] := aKlrSum[j] + cValue
   ENDIF
   cOut := cOut + IIF(j > 1, " ", "") + PAD(KLR_FORM_SHOW(cValue, aKlrWidth[j], aKlrDec[j]), aKlrWidth[j])
NEXT
IF .NOT. lKlrSummary
   KLR_REP_LINE(RTRIM(cOut), lKlrPlain, nKlrPageLines)
ENDIF
RETURN

* A form feed on the printer and into the file (the console gets a blank line with lBlank).
PROCEDURE KLR_REP_FEED(lBlank)
IF lBlank
   ? ""
ENDIF
IF SET("PRINT") == "ON"
   EJECT
ENDIF
IF nKlrOut > 0
   FWRITE(nKlrOut, CHR(12))
ENDIF
RETURN

* The page heading: page number and date (not with PLAIN), the title lines and the
* HEADING text centred, then the column headings.
PROCEDURE KLR_REP_HEAD(lPlain)
LOCAL i, cOut := ""
nKlrPage := nKlrPage + 1
nKlrLine := 0
IF .NOT. lPlain
   KLR_REP_PUT("Page No. " + STR(nKlrPage, 5))
   KLR_REP_PUT(DTOC(DATE()))
ENDIF
FOR i := 1 TO nKlrTitles
   KLR_REP_PUT(KLR_REP_CENTRE(aKlrTitle[i]))
NEXT
IF .NOT. EMPTY(cKlrHeading)
   KLR_REP_PUT(KLR_REP_CENTRE(cKlrHeading))
ENDIF
KLR_REP_PUT("")
FOR i := 1 TO LEN(aKlrHead)
   cOut := cOut + IIF(i > 1, " ", "") + PAD(aKlrHead[i], aKlrWidth[i])
NEXT
KLR_REP_PUT(RTRIM(cOut))
KLR_REP_PUT("")
RETURN

FUNCTION KLR_REP_CENTRE(cText)
LOCAL cT := ALLTRIM(cText)
RETURN RTRIM(SPACE(IIF(LEN(cT) < nKlrPageWidth, INT((nKlrPageWidth - LEN(cT)) / 2), 0)) + cT)

* One line of the report body: a new page first when the page is full (not with PLAIN).
PROCEDURE KLR_REP_LINE(cLine, lPlain, nPageLines)
IF .NOT. lPlain .AND. nPageLines > 0 .AND. nKlrLine >= nPageLines
   KLR_REP_FEED(.T.)
   KLR_REP_HEAD(lPlain)
ENDIF
KLR_REP_PUT(cLine)
RETURN

* A line at the left margin, counted on the page.
PROCEDURE KLR_REP_PUT(cLine)
KLR_FORM_PUT(IIF(EMPTY(cLine), "", SPACE(nKlrMargin) + cLine))
nKlrLine := nKlrLine + 1
RETURN

* The subtotals (lSub, which then start again from 0) or the totals under their columns.
PROCEDURE KLR_REP_TOTALS(cTitle, lSub, lPlain, nPageLines)
LOCAL j, cOut := ""
KLR_REP_LINE(cTitle, lPlain, nPageLines)
FOR j := 1 TO LEN(aKlrTotal)
   cOut := cOut + IIF(j > 1, " ", "") + IIF(aKlrTotal[j], STR(IIF(lSub, aKlrSub[j], aKlrSum[j]), aKlrWidth[j], aKlrDec[j]), SPACE(aKlrWidth[j]))
   IF lSub
      aKlrSub[j] := 0
   ENDIF
NEXT
KLR_REP_LINE(RTRIM(cOut), lPlain, nPageLines)
RETURN
