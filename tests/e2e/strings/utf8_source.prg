* A source saved as UTF-8 with characters beyond ASCII: its texts are code page 860 inside
* (one byte a character), so lengths, case rules and comparisons see the letters.
LOCAL c := "ação", d := "Ñandú"
? c, LEN(c), UPPER(c), ASC(SUBSTR(c, 2, 1)), ASC(SUBSTR(c, 3, 1))
? d, LEN(d), LOWER(d), UPPER("é") == "É"
? "box: ┌─┐ │ └─┘", LEN("┌─┐")
