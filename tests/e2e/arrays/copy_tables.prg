* ACOPY (compiled code calls the ACOPY_ form), MCOPY, MSORT of a table, MINS/MDEL,
* AINIT, MINIT, ADECLARE and the elements by name. Each call stands on a line of its own:
* a ? list evaluates its items from the last to the first.
LOCAL src := {1, 2, 3, 4}, t1 := {9, 9}, t2, r, i, j
r := ACOPY(src, t1)
? r, LEN(t1), t1[1], t1[2]
r := ACOPY(src, t2)
? r, LEN(t2), t2[4]
t1 := {0, 0, 0, 0, 0}
r := ACOPY(src, t1, 2, 2, 3)
? r, t1[1], t1[2], t1[3], t1[4], t1[5]
r := ACOPY(src, t1, 9)
? r
PRIVATE m[3, 2], c
FOR i := 1 TO 3
   FOR j := 1 TO 2
      m[i, j] := (4 - i) * 10 + j
   NEXT
NEXT
r := MCOPY(m, c)
? r, ALEN(c), ADIM(c), c[1, 1], c[3, 2]
* the columns of a 2 x 3 table sorted by row 1
PRIVATE tb[2, 3]
MINIT(tb, 1, "c", "a", "b")
MINIT(tb, 2, 3, 1, 2)
r := MSORT(tb[1])
? r, tb[1, 1], tb[1, 2], tb[1, 3], tb[2, 1], tb[2, 2], tb[2, 3]
r := MINS(tb, 2)
? r, tb[1, 1], tb[1, 2], tb[1, 3], tb[2, 1], tb[2, 2], tb[2, 3]
r := MDEL(tb, 1)
? r, tb[1, 1], tb[1, 2], tb[1, 3], tb[2, 1], tb[2, 2], tb[2, 3]
AINIT("made", "x", 2, .T.)
? ARRAYLEN("made"), ARRAYCONT("made", 1), ARRAYCONT("made", 2), ARRAYCONT("made", 3)
ARRAYSTORE("y", "made", 1)
? made[1], ARRAYCONT("m->made", 1)
r := ADECLARE("one", 3)
? r, LEN(one)
PRIVATE names := {"p1", "p2", "p3"}, sizes := {2, 4}
r := ADECLARE(names, sizes)
? r, LEN(p1), LEN(p2), TYPE("p3")
r := ADECLARE({"q1", "q2"}, 0)
? r, LEN(q1), LEN(q2)
