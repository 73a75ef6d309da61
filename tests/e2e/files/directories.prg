* Directories and attributes on a scratch directory: MD, CD, RD and CURDIR, ATTRIB with its
* changes, FERROR and DOSERROR after failures, and the DIR and TYPE commands. One call per
* statement: the items of a ? line are evaluated from the last to the first.
LOCAL cHome, h, r, e, aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {10, 5}, aD := {0, 0}
SET DATE ANSI
SET CENTURY ON
SET DECIMALS TO 0
cHome := CURDIR()
r := MD("work")
? "md new", r
r := MD("work")
? "md again", r
r := MD("  pad  ")
? "md blank-padded", r, FILE("pad/../work/../pad")
r := CD("work")
? "cd", r, CURDIR() == cHome + "/work"
h := FCREATE("inner.txt")
FWRITE(h, "x")
FCLOSE(h)
r := CD("..")
? "cd back", r, CURDIR() == cHome
r := RD("work")
? "rd of a directory with a file", r, FILE("work/inner.txt")
r := RD("work/inner.txt")
? "rd of a file", r, FILE("work/inner.txt")
ERASE work/inner.txt
r := RD("work")
? "rd empty", r
r := RD("work")
? "rd missing", r
r := RD(" pad ")
? "rd trimmed", r
r := CD("no_such_dir")
? "cd missing", r, CURDIR() == cHome
r := CD(REPLICATE("a", 251))
? "cd too long", r
? "diskspace", DISKSPACE() > 0, ABS(DISKSPACE(0) - DISKSPACE()) <= 64 * 1024 * 1024  && others may write meanwhile

? "attrib missing [" + ATTRIB("none.txt") + "]"
h := FCREATE("ro.txt")
FCLOSE(h)
? "attrib", ATTRIB("ro.txt"), ATTRIB(".")
r := ATTRIB("ro.txt", "-uw")
? "read-only, the letters before", r, "after", ATTRIB("ro.txt")
h := FOPEN("nodir/none.txt")
e := FERROR()
? "doserror", DOSERROR() > 0
r := ATTRIB("ro.txt", " + a w ")
? "writable again", r, ATTRIB("ro.txt")
r := ATTRIB("ro.txt", "=ar")
? "cleared, read for all", r, ATTRIB("ro.txt")
r := ATTRIB("ro.txt", "+Ur+uW")
? "owner read and write", r, ATTRIB("ro.txt")
h := FOPEN("ro.txt", 1)
e := FERROR()
? "open again", h > 999, "ferror", e
FCLOSE(h)
h := FOPEN("none.txt")
e := FERROR()
? "missing file", h, e
h := FOPEN("nodir/none.txt")
e := FERROR()
? "missing directory", h, e
h := FOPEN("ro.txt")
r := FOPEN("ro.txt")
e := FERROR()
? "held by another handle", r, e
FCLOSE(h)
r := FCLOSE(h)
e := FERROR()
? "closed handle", r, e
h := FOPEN("ro.txt", 3)
e := FERROR()
? "a good open clears it", e
FCLOSE(h)

* Tables under the heading, from their headers; a skeleton lists any file.
CREATE stock FIELDS aN, aT, aL, aD
USE stock
APPEND BLANK
APPEND BLANK
USE
RUN touch -d "2024-01-02 10:00" ro.txt
DIR
DIR *.TXT
DIR nothing*.xyz
? "after dir"

* TYPE shows the bytes as they are and copies them with TO FILE.
h := FCREATE("t.txt")
FWRITE(h, "first line" + CHR(13) + CHR(10) + "second")
FCLOSE(h)
?
TYPE t.txt
?
TYPE t.txt TO FILE copy
? "copy", MEMOREAD("copy.txt") == MEMOREAD("t.txt")
* A file that cannot be read stops TYPE with error 58 before anything is written.
TYPE missing.txt
