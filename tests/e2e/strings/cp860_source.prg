* A source in code page 860 bytes (not UTF-8) is taken byte for byte.
LOCAL c := "a‡„o"
? c, LEN(c), UPPER(c), ASC(SUBSTR(c, 2, 1)), ASC(SUBSTR(c, 3, 1))
