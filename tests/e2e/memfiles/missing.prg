* RESTORE of a file that is not there: error 58 with the file name.
PRIVATE x := 1
RESTORE FROM nothere
? "not reached"
