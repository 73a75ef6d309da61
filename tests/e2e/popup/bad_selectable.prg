* A selectable argument that is neither a logical, an array nor a text is error 4; the
* arguments of other kinds count as absent (a number as the user function, texts as the
* colours and hot letters, a logical as the frame).
PRIVATE aAbc := {"Alpha", "Bravo"}
@ 0, 0 SAY STR(ACHOICE(2, 0, 3, 10, aAbc, .T., 5, 1, 0, "x", 7, .T., 8, "y"), 2)
@ 1, 0 SAY STR(ACHOICE(2, 0, 3, 10, aAbc, 12), 2)
