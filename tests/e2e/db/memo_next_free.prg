* A memo file whose header puts the next free block far beyond the end of the file
* (0x80000000, byte 2^40): the next memo written there is error 78, never a write far
* past the end that would make the file a terabyte long. A changed text is written anew
* (the committed one stays until its record points elsewhere), so the short one meets it.
LOCAL aN := {"ID", "TXT"}, aT := {"N", "M"}, aL := {3, 10}, aD := {0, 0}, h
CREATE notes FIELDS aN, aT, aL, aD
USE notes
APPEND BLANK
REPLACE ID WITH 1, TXT WITH "first text"
USE
h := FOPEN("NOTES.DBT", 2)
FWRITE(h, L2BIN(2147483648), 4)
FCLOSE(h)
USE notes
? ID, TXT
REPLACE TXT WITH "fits its block"
? "not reached"

