* The file functions on a scratch directory: handles, reading past the end, stop
* characters, seeks beyond 16 MB, FILE and FPATH along SET DEFAULT and SET PATH, and the
* commands that copy, rename and delete. One call per statement: the items of a ? line
* are evaluated from the last to the first.
LOCAL h, h2, c := "", n
h := FCREATE("data.bin")
? "fcreate", h > 999
n := FWRITE(h, "hello world")
? "fwrite", n
n := FWRITE(h, "abcdef", 3)
? "fwrite 3 of 6", n
n := FWRITE(h, "x", 9)
? "fwrite 9 of 1", n
? "fseek to 20000001", FSEEK(h, 20000001)
? "fseek to the end", FSEEK(h, 0, 2)
? "fseek back", FSEEK(h, -5, 1)
? "fclose", FCLOSE(h)
? "fclose again", FCLOSE(h)
h := FOPEN("data.bin")
n := FREAD(h, @c, 100)
? "fread past the end", n, "[" + c + "]", LEN(c)
FSEEK(h, 0)
? "freadstr stop [" + FREADSTR(h, 20, "o") + "]"
? "position after it", FSEEK(h, 0, 1)
? "second exclusive open", FOPEN("data.bin")
FCLOSE(h)
h := FCREATE("nul.bin")
FWRITE(h, "ab" + CHR(0) + "cd")
FSEEK(h, 0)
? "freadstr nul [" + FREADSTR(h, 20) + "]"
FCLOSE(h)
? "mode 6", FOPEN("data.bin", 6)
? "missing", FOPEN("missing.bin")
h := FOPEN("data.bin", 3)
h2 := FOPEN("data.bin", 3)
? "shared opens", h > 999, h2 > 999
FCLOSE(h)
FCLOSE(h2)
h := FCREATE("sub/t.txt")
FCLOSE(h)
h := FCREATE("lib/only.txt")
FCLOSE(h)
SET DEFAULT TO sub
? "under default", FILE("t.txt"), FILE("only.txt")
? "fpath", FPATH("only.txt")
SET PATH TO nothere, lib
? "along path", FILE("only.txt")
? "fpath without search", FPATH("only.txt")
? "fpath with search", FPATH("only.txt", .T.)
? "backslash", FPATH("x\y.txt")
SET PATH TO
SET DEFAULT TO
COPY FILE data.bin TO copy.bin
? "copy", FILE("copy.bin"), LEN(MEMOREAD("copy.bin"))
RENAME copy.bin TO data.bin
? "rename onto an existing file", FILE("copy.bin")
RENAME copy.bin TO moved.bin
? "rename", FILE("copy.bin"), FILE("moved.bin")
COPY FILE moved.bin TO a.tmp
COPY FILE moved.bin TO B.TMP
ERASE *.tmp
? "erase", FILE("a.tmp"), FILE("B.TMP"), FILE("moved.bin")
DELETE FILE moved.bin
? "delete", FILE("moved.bin")
