* The operators on variables, whose values are read from their cells: text comparisons
* by the SET EXACT OFF rule, numbers of both kinds, dates, logicals, and the compound
* assignments and increments of texts, dates and numbers.
a := "abc"
b := "ab"
e := ""
? "eq", a = b, b = a, a = e, e = a, a == b, b == "ab", a <> b
? "lt", b < a, a < b, a > b, a >= b, b <= a
n1 := 65535
n2 := 32768
n3 := 1.0
n4 := 1
? "num", n1 > n2, n3 = n4, n4 < n3, n2 - n1, n1 + n4
d1 := STOD("20240228")
d2 := STOD("20240301")
ed := CTOD("")
? "date", d1 < d2, d2 - d1, ed < d1, ed = CTOD(""), d1 + n4
l1 := .T.
l2 := .F.
? "log", l1 = l2, l1 <> l2, l1 .AND. l2, l1 .OR. l2, !l2
s := "ab  "
s -= "cd"
? "s-=", "[" + s + "]"
d1 += 1
? "d+=", d1
d1++
? "d++", d1
d1--
d1--
? "d--", d1
k := 0
--k
? "--k", k
t := a $ "xabcx"
? "$", t, b $ a, a $ b
