* EDIT MEMO with a FUNCTION that names nothing: error 49 before any key is read.
PRIVATE c := "abc"
EDIT MEMO c WINDOW 2, 0, 6, 30 FUNCTION NoSuch
? "not reached", c
