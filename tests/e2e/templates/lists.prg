* Commands that take lists: declarations, arrays and the ? and ?? lists.
LOCAL x := 5, y
DECLARE a[3], b[4]
PRIVATE p := "pv", r
r := "rv"
PUBLIC q
? LEN(a), LEN(b), x, y
? p, r, q
? "a", "b"
?? "c"
?
? 1, 2, 3, 4, 5, 6, 7, 8, 9, 10
? Twice(21)
? Counter()
? Counter()
RETURN

FUNCTION Twice
PARAMETERS n
RETURN n * 2

FUNCTION Counter
STATIC k := 0
k := k + 1
RETURN k
