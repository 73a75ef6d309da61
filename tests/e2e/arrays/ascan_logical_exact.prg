* ASCAN's fifth argument given as a logical constant (passed as an immediate) or a variable.
LOCAL a := {"ABC", "X"}, s := 1, n := 2, lExact := .T.
? ASCAN(a, "AB", 1, 2, .T.)
? ASCAN(a, "AB", 1, 2, .F.)
? ASCAN(a, "ABC", 1, 2, .T.)
? ASCAN(a, "AB", s, n, .T.)
? ASCAN(a, "AB", s, n, lExact)
? ASCAN(a, "X", 1, 2, .T.)
