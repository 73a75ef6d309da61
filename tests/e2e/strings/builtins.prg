* The string built-ins through compiled calls: trimming, case, substrings and their
* boundaries, searching, replacing, padding and repeating, character codes, SOUNDEX,
* wildcards, the character classes, EMPTY, memo line ends and memo files. One case a
* line: a label, then the values; texts that may hold blanks are shown between [ ].
? "trim", "[" + ALLTRIM("  ab  ") + "]", "[" + LTRIM("  ab  ") + "]", "[" + RTRIM("  ab  ") + "]", "[" + TRIM("x ") + "]"
? "trim nul", "[" + ALLTRIM(CHR(0) + " x " + CHR(0)) + "]", LEN(RTRIM("ab" + CHR(0) + CHR(0))), LEN(ALLTRIM("  "))
? "case", UPPER("abcXYZ1"), LOWER("ABCxyz1")
* Code page 860 letters: the case pairs, the plain capitals of RAW, the letter classes.
? "cp860", UPPER(CHR(135) + CHR(149) + "a"), LOWER(CHR(128) + CHR(169)), RAW(CHR(135) + CHR(160)), ASC(UPPER(CHR(155)))
? "cp860 2", ISUPPER(CHR(128)), ISLOWER(CHR(135)), ISALPHA(CHR(128)), ISUPPER(CHR(135))
? "left", LEFT("abcdef", 2), LEFT("abc", 5), "[" + LEFT("abc", 0) + "]", LEFT("abc", -1)
? "right", RIGHT("abcdef", 2), RIGHT("abc", 10), "[" + RIGHT("abc", 0) + "]"
? "substr", SUBSTR("abcdef", 0, 2), SUBSTR("abcdef", 1, 2), SUBSTR("abcdef", -2), "[" + SUBSTR("abc", 5) + "]"
? "substr 2", SUBSTR("abcdef", 3), SUBSTR("abcdef", 5, 10), SUBSTR("abcdef", -10, 2), SUBSTR("abcdef", 6, 1)
? "substr 3", "[" + SUBSTR("abcdef", 7, 1) + "]", SUBSTR("abcdef", 2.9, 2), MID("abcdef", 4, 2), "[" + SUBSTR("abc", 2, 0) + "]"
? "at", AT("b", "abcb"), AT("b", "abcb", 3), AT("", "abc")
? "at 2", AT("x", "abc"), AT("cb", "abcb"), AT("b", "abcb", 0)
? "rat", RAT("b", "abcb"), RAT("", "abc"), RAT("abcd", "abc"), RAT("b", "abcb", 3)
? "stuff", STUFF("abcdef", 2, 3, "XY"), STUFF("abc", 10, 0, "Z"), STUFF("abc", 0, 1, "Z"), STUFF("abc", 1, 1, "Z")
? "stuff 2", STUFF("abc", 2, 10, ""), STUFF("abc", 3, 0, "-"), STUFF("abc", 4, 0, "-")
? "strtran", STRTRAN("aXbXcX", "X", "-", 2), STRTRAN("aXbX", "X", "", 1, 1), STRTRAN("abc", "", "-"), STRTRAN("aaa", "aa", "b")
? "strtran 2", STRTRAN("abc", "b"), STRTRAN("abc", "x", "y"), "[" + STRTRAN("abc", "b", "-", 0) + "]", "[" + STRTRAN("abc", "b", "-", 1, 0) + "]"
? "strexpand", STREXPAND("{$} and {$}", "A"), STREXPAND("<{$}|{$}>", "x", "y")
? "replicate", REPLICATE("ab", 3), LEN(REPLICATE("ab", 32500)), LEN(REPLICATE("ab", 32501)), "[" + REPLICATE("x", 0) + "]"
? "space", "[" + SPACE(3) + "]", LEN(SPACE(65000)), LEN(SPACE(65001))
? "pad", PAD("abc", 5, "*"), PAD("abcdef", 3), "[" + PAD("ab", 4) + "]", "[" + PAD("ab", 4, "") + "]"
? "chr asc", CHR(65), CHR(321), ASC("A"), ASC(""), ASC("abc")
? "len", LEN("abc"), LEN(""), LENNUM(12.5), LENNUM(100), LENNUM(0.5)
? "initcap", INITCAP("JOAO DA SILVA E d'ALMEIDA")
? "soundex", SOUNDEX("Robert"), SOUNDEX("Rupert"), SOUNDEX(""), SOUNDEX("Ashcraft"), SOUNDEX("  lee")
? "difference", DIFFERENCE("Robert", "Rupert"), DIFFERENCE("Robert", "Smith")
? "like", LIKE("A?C*", "ABCDEF"), LIKE("*B", "ABAB"), LIKE("A", "AB"), LIKE("*.PRG", "A.PRG"), LIKE("??", "A"), LIKE("*AAB", "AAAB")
? "class", ISALPHA("a"), ISALPHA("1"), ISALPHA(""), ISALPHA("Z"), ISLOWER("a"), ISLOWER("A"), ISUPPER("A"), ISUPPER("a")
? "empty", EMPTY(" " + CHR(13)), EMPTY(""), EMPTY(" x"), EMPTY(0), EMPTY(0.1), EMPTY(.F.), EMPTY(CTOD(""))
? "descend", DESCEND(5), DESCEND(.T.)
? "memotran", MEMOTRAN("a" + CHR(13) + CHR(10) + "b"), MEMOTRAN("a" + CHR(141) + CHR(10) + "b"), MEMOTRAN("a" + CHR(13) + CHR(10) + "b", "|")
* Written first: the items of one ? are evaluated from the last to the first.
w := MEMOWRIT("memo.txt", "abc")
? "memo file", w, MEMOREAD("memo.txt"), LEN(MEMOREAD("memo.txt")), LEN(MEMOREAD("nofile.txt"))
? "initcap 2", INITCAP("o rei do brasil"), "[" + INITCAP("  abc") + "]", INITCAP("a-b"), INITCAP("abc123def"), INITCAP("a dona")
? "soundex 2", SOUNDEX("Pfister"), SOUNDEX("Tymczak"), SOUNDEX("1abc"), DIFFERENCE("", "")
? "negative", REPLICATE("ab", -1) == "", SPACE(-1) == "", PAD("abc", -1) == "", SUBSTR("", 1) == ""
? "empty needle", AT("", ""), RAT("", "")
? "null", LEN(.NULL.), EMPTY(.NULL.)
