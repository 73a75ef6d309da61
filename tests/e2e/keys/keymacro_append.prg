* Appending to a macro file, a file that is no macro file, and the end of the run closing
* a recording (the header's count is rewritten by the closing sequence).
? "not a macro file", AUTOREC(.T., "text.mac", .T.), AUTORUN(.T., "text.mac")
? "text kept", MEMOREAD("text.mac") == "hello"
? "first", AUTOREC(.T., "keys.mac")
KEYBOARD "ab"
AUTOREC(.F.)
? "appending", AUTOREC(.T., "keys.mac", .T.)
KEYBOARD "c"
AUTOCLOSE()
t := MEMOREAD("keys.mac")
? "records", ASC(SUBSTR(t, 2, 1)), "bytes", LEN(t)
? "again", AUTOREC(.T., "keys.mac", .T.)
KEYBOARD "d"
QUIT
