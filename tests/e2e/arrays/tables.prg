* Directory and field tables: ADIR with its five arrays (names matched ignoring case and
* sorted; compiled code calls the compatibility form, which keeps the arrays' own lengths),
* MDIR's 5 x n table,
* and AFIELDS / MFIELDS of the current area. One call per statement: the items of a ? line
* are evaluated from the last to the first.
LOCAL n, i, h, t
PRIVATE aNames[3], aSizes[3], aDates[3], aTimes[3], aAttrs[3], aShort[1]
LOCAL aN := {"NAME", "QTY", "BORN"}, aT := {"C", "N", "D"}, aL := {10, 7, 8}, aD := {0, 2, 0}
SET DATE ANSI
SET CENTURY ON
SET DECIMALS TO 0
h := FCREATE("b.TXT")
FWRITE(h, "12345")
FCLOSE(h)
h := FCREATE("a.txt")
FWRITE(h, "xy")
FCLOSE(h)
MD("c.txt")
RUN touch -d "2024-02-03 13:04:05" a.txt b.TXT c.txt
n := ADIR("*.TXT", aNames, aSizes, aDates, aTimes, aAttrs)
? "adir", n, LEN(aNames)
FOR i := 1 TO n
   ? aNames[i], IIF(aAttrs[i] == "D", "(directory)", aSizes[i]), DTOC(aDates[i]), aTimes[i], aAttrs[i]
NEXT
n := ADIR("*.none", aNames)
? "no match", n, LEN(aNames), aNames[1]
n := ADIR("*.txt", aShort)
? "kept length", n, LEN(aShort), aShort[1]
n := ADIR("*.txt")
? "count only", n
n := MDIR("?.txt", t)
? "mdir", n, ALEN(t), t[1, 2], t[2, 2], t[5, 3]
? "afields without a table", AFIELDS(aNames)
CREATE stock FIELDS aN, aT, aL, aD
USE stock
aT := {"", "", "", ""}
n := AFIELDS(aNames, aT, aL, aD)
? "afields", n
FOR i := 1 TO n
   ? aNames[i], aT[i], aL[i], aD[i]
NEXT
aShort := {"", ""}
n := AFIELDS(aShort)
? "afields_ lowered to the array", n, aShort[1], aShort[2]
n := MFIELDS(t)
? "mfields", n, ALEN(t), t[1, 3], t[2, 3], t[3, 2], t[4, 2]
SET PRECEDENCE TO VARIABLES
n := AFIELDS(aNames)
? "prefixed", aNames[1]
