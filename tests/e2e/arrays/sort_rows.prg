* ASORT's order of classes and ranges, AINS/ADEL/AFILL results, AXCHG, AREDIM.
LOCAL a := {3, "a", .T., 1}, i
Show(a, ASORT(a))
a := {5, 4, 3, 2, 1}
Show(a, ASORT(a, 2, 10))
a := {"b", "ab", "a", "abc"}
Show(a, ASORT(a))
Show(a, ASORT(a, , , "D"))
a := {1, 2, 3}
Show(a, ASORT(a, 5))
a := {1, 2, 3}
Show(a, AINS(a, 2))
Show(a, ADEL(a, 1))
Show(a, AINS(a, 4))
Show(a, ADEL(a, 2, 3))
Show(a, AFILL(a, "z", 2))
Show(a, AFILL(a, 7, 1, 5))
Show(a, AFILL(a, 8, 4))
a := {1, 2, 3}
Show(a, AXCHG(a, 1, 3))
Show(a, AREDIM(a, 5))
Show(a, AREDIM(a, 2))
AREDIM(a, 0)
? TYPE("a")

PROCEDURE Show(a, r)
   LOCAL i
   ?
   FOR i := 1 TO LEN(a)
      ?? " ", a[i]
   NEXT
   ?? " ->", r
   RETURN
