* ALEN, ADIM, ARRAYLEN and ASCAN over a table of cases.
LOCAL a[3, 4], b := {"ABC", "AB ", "X", "", 5, 5.0, CTOD(""), .T.}
LOCAL i
LOCAL want := {"AB", "AB", "X", "", 5, 5, .T., "AB", "AB", "AB ", "ABC", 5}
LOCAL start := {1, 2, 1, 1, 1, 6, 1, 9, 1, 1, 2, 6}
LOCAL count := {99, 99, 99, 99, 99, 99, 99, 99, 1, 99, 99, 1}
LOCAL exact := {.F., .F., .F., .F., .F., .F., .F., .F., .F., .T., .T., .F.}
? ALEN(a), ADIM(a), ALEN(b), ADIM(b)
PRIVATE named := {1, 2, 3}
? ARRAYLEN("named"), ARRAYLEN("m->named"), ARRAYLEN("nothing"), ARRAYLEN("1 + 2")
FOR i := 1 TO LEN(want)
   ? i, ASCAN(b, want[i], start[i], count[i], exact[i])
NEXT
? ASCAN(b, 5, 6, 1), ASCAN(b, CTOD("")), ASCAN(b, .F.)
