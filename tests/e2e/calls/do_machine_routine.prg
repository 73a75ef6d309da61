* A routine read as the p-code of a command arranges its words is no procedure or
* function: DO of one ends with error 49.
? "before"
DO KLR_RETURN WITH 1, "a"
