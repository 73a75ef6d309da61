* The query functions: results without a table, the header date under SET EPOCH,
* FIELDCONT and REPLACE() by names, and the alias forms.
LOCAL aN := {"NAME", "QTY"}, aT := {"C", "N"}, aL := {6, 4}, aD := {0, 0}
LOCAL h, aF, aV
PRIVATE NAME, cNew, nQty
? "no table:", EOF(), BOF(), FOUND(), DELETED(), RECNO(), LASTREC(), RECSIZE(), FCOUNT()
? "no table:", "[" + FIELD(1) + "]", "[" + DBFILTER() + "]", "[" + DBRELATION() + "]", DBRSELECT(), UNIQUEVIOL(), USED(), DTOS(LUPDATE())
CREATE stock FIELDS aN, aT, aL, aD
* The header's date bytes: year 124 (2024), month 2, day 29; then year 49.
h := FOPEN("STOCK.DBF", 2)
FSEEK(h, 1, 0)
FWRITE(h, CHR(124) + CHR(2) + CHR(29), 3)
FCLOSE(h)
USE stock
? "lupdate 124:", DTOS(LUPDATE())
SET EPOCH TO 2000
? "lupdate 124, epoch 2000:", DTOS(LUPDATE())
USE
h := FOPEN("STOCK.DBF", 2)
FSEEK(h, 1, 0)
FWRITE(h, CHR(49), 1)
FCLOSE(h)
USE stock
SET EPOCH TO 1950
? "lupdate 49, epoch 1950:", DTOS(LUPDATE())
SET EPOCH TO 1900
? "lupdate 49, epoch 1900:", DTOS(LUPDATE())
APPEND BLANK
REPLACE NAME WITH "field", QTY WITH 3
NAME := "memvar"
? "fieldcont:", FIELDCONT("NAME"), FIELDCONT("NAME", "M"), FIELDCONT("NAME", "m"), FIELDCONT("stock->QTY")
? "fieldcont alias:", FIELDCONT("NAME", "stock"), FIELDCONT("M->NAME")
cNew := "renamed"
nQty := 42
* (The items of a ? list are read one statement apart: each REPLACE() before the fields.)
? "replace():", REPLACE("name", "cNew"), REPLACE("  QTY  ", "nQty")
? "fields:", stock->NAME, stock->QTY
? "replace() misses:", REPLACE("nosuch", "cNew"), REPLACE("NAME", "nosuch"), REPLACE("M->NAME", "cNew")
? "fields:", stock->NAME
aF := {"NAME", "QTY", "NAME"}
aV := {"M->NAME", "nQty", "nosuch"}
nQty := 7
? "replace() arrays:", REPLACE(aF, aV)
? "fields:", stock->NAME, stock->QTY
aV := {"cNew"}
? "replace() shorter:", REPLACE(aF, aV)
? "fields:", stock->NAME, stock->QTY
? "field:", FIELD(1), FIELDNAME(2), "[" + FIELD(0) + "]", "[" + FIELD(3) + "]", FIELD(1, "stock"), "[" + FIELD(1, "nosuch") + "]"
? "counts:", LASTREC(), RECCOUNT("stock"), RECNO(1), EOF("stock"), EOF(2), USED("STOCK"), USED(2)
? FIELDCONT("QTY", 1)
