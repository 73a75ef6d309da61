* Memo line benchmark: a memo of 15,000, 30,000 and 60,000 bytes walked line by line with
* MEMOLINE and restart .F., as a program prints a memo, 20 times each. Each call continues
* from the line before, so the time per byte stays the same whatever the memo's length.
LOCAL aSizes := {15000, 30000, 60000}, nSize, cMemo, i, k, r, n, nLines, t0, t1, cLine
FOR k := 1 TO 3
   nSize := aSizes[k]
   cMemo := ""
   i := 0
   DO WHILE LEN(cMemo) < nSize
      i := i + 1
      cMemo := cMemo + "word" + LTRIM(STR(i)) + IIF(i % 17 == 0, CHR(13) + CHR(10), " ")
   ENDDO
   cMemo := LEFT(cMemo, nSize)
   t0 := SECONDS()
   FOR r := 1 TO 20
      nLines := MLCOUNT(cMemo, 60)
      FOR n := 1 TO nLines
         cLine := MEMOLINE(cMemo, 60, n, , , .F.)
      NEXT
   NEXT
   t1 := SECONDS()
   ? "memoline walk:", LTRIM(STR(nSize)), "bytes,", LTRIM(STR(nLines)), "lines,", ;
     LTRIM(STR(1000000 * (t1 - t0) / (20 * nSize), 8, 4)), "ms per 1000 bytes"
NEXT
