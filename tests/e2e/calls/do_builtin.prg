* DO of a built-in function: it gets its arguments as it reads them; the result is dropped.
m := "UPPER"
DO UPPER WITH "abc"
DO &m WITH "x"
DO CTOD WITH "01/02/03"
DO TONE WITH 440, 1
DO LEN WITH "abc"
DO SUBSTR WITH "abcdef", 2, 3
? "after the calls"
* Too few arguments read as NIL: LEN of NIL is the function's own error.
DO LEN
