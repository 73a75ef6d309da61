* A number stored over each kind of value: an inline text, a text in a block, a logical, a
* date, an array. The fast store takes only cells that hold no storage of their own.
t := "abc"
t := 1 + 2
? "short text", t
t := REPLICATE("x", 100)
t := 2 + 3
? "long text", t
t := .T.
t := t2 := 4
? "logical", t
d := DATE()
d := 6 + 1
? "date", d
DECLARE arr[3]
arr := 9
? "array", arr
arr := 10 + 1
? "again", arr
q := 1
IF q == 1
   ? "equal"
ENDIF
IF q = 1.0
   ? "equal as doubles"
ENDIF
r := .T.
IF r
   ? "logical test"
ENDIF
IF .NOT. r
   ? "never"
ENDIF
