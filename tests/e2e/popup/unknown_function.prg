* A user function named by a text that names no procedure is error 49; an empty or blank
* name is no user function.
PRIVATE aAbc := {"Alpha", "Bravo"}
@ 0, 0 SAY STR(ACHOICE(2, 0, 3, 10, aAbc, .T., "  "), 2)
@ 1, 0 SAY STR(ACHOICE(2, 0, 3, 10, aAbc, .T., "NoSuchFn"), 2)
