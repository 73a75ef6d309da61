* What MEMOEDIT writes on the row above its window (the ^K marker, the "Linha : " and
* "Procurar : " prompts, "String nao Localizada...") is put back when the command is
* done: the program's box line over the window shows again.
LOCAL c
CLEAR
@ 1, 0 SAY "+----------- notes -----------+"
c := MEMOEDIT("first line" + CHR(13) + CHR(10) + "second line", 2, 0, 6, 30)
@ 8, 0 SAY "[" + STRTRAN(c, CHR(13) + CHR(10), "|") + "]"
