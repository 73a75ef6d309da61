* A routine read as the p-code of a command arranges its words is no procedure or
* function: DO of one ends with the routine's name and "invalid number of parameters"
* (KLR_RETURN reads one word, the call hands it three).
? "before"
DO KLR_RETURN WITH 1, "a"
