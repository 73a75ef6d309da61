* CHR, SUBSTR, LEFT, RIGHT, LEN and ASC computed in the translated steps: appended to a text
* (t := t + f(...)), in a number assigned, as a FOR loop's limit. Each table of arguments
* takes the edges: CHR past a byte and below zero, SUBSTR's starts and lengths negative,
* zero and past the end, LEFT and RIGHT with 0, negative and beyond the length, ASC and LEN
* of the empty text, texts read from elements, a field of a variable's name read inside a
* call. The last statement asks LEN of a number.
LOCAL k, n, r, s, a[3]
s := "abcdef"
* A text past the pool blocks, so that the appends are made in place.
r := REPLICATE("-", 100)

* CHR of each number, the byte it gives shown as a number.
DECLARE cv[8]
cv[1] := 65
cv[2] := 256
cv[3] := -1
cv[4] := 65.7
cv[5] := -65.7
cv[6] := 511
cv[7] := 0
cv[8] := 1e20
FOR k := 1 TO 8
   r := r + CHR(cv[k])
NEXT
FOR k := 1 TO 8
   ?? ASC(SUBSTR(r, 100 + k, 1)), ""
NEXT
?

* SUBSTR with a start and a length (3 arguments), and with a start alone.
DECLARE st[10], ln[10]
st[1] := 1
ln[1] := 2
st[2] := 0
ln[2] := 3
st[3] := -2
ln[3] := 5
st[4] := -10
ln[4] := 2
st[5] := 6
ln[5] := 9
st[6] := 7
ln[6] := 1
st[7] := 3
ln[7] := 0
st[8] := 2
ln[8] := -1
st[9] := 2.9
ln[9] := 2.9
st[10] := 100000
ln[10] := 100000
r := REPLICATE("-", 100)
FOR k := 1 TO 10
   r := r + SUBSTR(s, st[k], ln[k])
   r := r + "|"
   r := r + SUBSTR(s, st[k])
   r := r + "|"
NEXT
? SUBSTR(r, 101)
* Constant arguments (handed as immediate words), a name's start.
r := REPLICATE("-", 100)
FOR k := 1 TO 3
   r := r + SUBSTR("xyz", k, 1)
   r := r + SUBSTR(s, 2, k)
   r := r + SUBSTR(s, k + 1, k * 2 - 1)
NEXT
? SUBSTR(r, 101)

* LEFT and RIGHT.
DECLARE cn[6]
cn[1] := 0
cn[2] := 2
cn[3] := 6
cn[4] := 10
cn[5] := -1
cn[6] := 2.7
r := REPLICATE("-", 100)
FOR k := 1 TO 6
   r := r + LEFT(s, cn[k])
   r := r + "|"
   r := r + RIGHT(s, cn[k])
   r := r + "|"
NEXT
? SUBSTR(r, 101)

* LEN and ASC into numbers, of texts of names, elements, constants and other built-ins.
a[1] := ""
a[2] := "Z"
a[3] := REPLICATE("y", 70000)
n := 0
FOR k := 1 TO 3
   n := n + LEN(a[k])
   n := n + ASC(a[k])
NEXT
? n, LEN(""), ASC(""), ASC("A")
FOR k := 1 TO 3
   n := LEN(a[k])
   ?? n, ""
   n := ASC(SUBSTR(s, k, 1)) - 96
   ?? n, ""
   n := LEN(SUBSTR(s, k)) * 2
   ?? n, ""
NEXT
?

* A FOR loop up to a LEN that its body changes.
r := REPLICATE("-", 100)
n := 0
FOR k := 1 TO LEN(r)
   n := n + 1
   IF k < 5
      r := r + "+"
   ENDIF
NEXT
? n, k, LEN(r)

* A field of a variable's name read inside the calls: the field comes first, as the
* routines read it.
fd := {"NM"}
CREATE bfld FIELDS fd, {"C"}, {10}, {0}
USE bfld EXCLUSIVE
APPEND BLANK
REPLACE NM WITH "field"
nm := "variable"
r := REPLICATE("-", 100)
FOR k := 1 TO 2
   r := r + LEFT(nm, 3)
   n := LEN(nm) + ASC(nm)
NEXT
? SUBSTR(r, 101), n
CLOSE ALL
ERASE bfld.dbf

* LEN of a number: the routine's error.
n := 5
FOR k := 1 TO 2
   r := LEN(n)
NEXT
