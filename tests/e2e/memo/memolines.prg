* The memo line functions as a program calls them: their defaults, the argument forms,
* a walk with restart .F., lines beyond the last and HARDCR.
LOCAL cText := "The quick brown fox jumps over the lazy dog." + CHR(13) + CHR(10) + ;
               "Second" + CHR(141) + CHR(10) + "paragraph-with-hyphens here", n, c
? "count", MLCOUNT(cText), MLCOUNT(cText, 10), MLCOUNT(cText, 10, 4, .F.), MLCOUNT(""), MLCOUNT("abc")
FOR n := 1 TO MLCOUNT(cText, 10)
   ? STR(n, 2), "[" + MEMOLINE(cText, 10, n) + "]", MLPOS(cText, 10, n)
NEXT
? "walk"
FOR n := 1 TO MLCOUNT(cText, 12)
   ?? "[" + TRIM(MEMOLINE(cText, 12, n, , , .F.)) + "]"
NEXT
? "default length", LEN(MEMOLINE(cText)), "line 0 is line 1", MEMOLINE("ab" + CHR(13) + CHR(10) + "cd", 4, 0)
? "beyond", "[" + MEMOLINE("abc", 5, 3) + "]", MLPOS("abc", 5, 3), "empty [" + MEMOLINE("") + "]", MLPOS("", 5, 1)
? "tabs [" + MEMOLINE("a" + CHR(9) + "b", 8, 1, 3) + "]"
? "hardcr"
c := HARDCR("one" + CHR(141) + CHR(10) + "two" + CHR(13) + CHR(10) + "x" + CHR(10) + "y")
FOR n := 1 TO LEN(c)
   ?? LTRIM(STR(ASC(SUBSTR(c, n, 1)))) + " "
NEXT
