* STORE assigns one value to each variable in turn.
STORE "v" TO a, b, c
? a, b, c
STORE 2 * 21 TO n, m
? n, m
