* Reads the table the independent writer made and prints every value.
USE people
? "count", RECCOUNT()
DO WHILE !EOF()
   ? RECNO(), DELETED(), "[" + NAME + "]", STR(AMOUNT, 9, 2), DTOS(BORN), OK, LEN(NOTES), LEFT(NOTES, 9)
   SKIP
ENDDO
CLOSE ALL
