* A text handed to a routine keeps, whole, the value it had when it was handed while a
* later argument's call or code block changes its variable (the items of ? are
* evaluated last first).
LOCAL c := "abcdef"
? SetC(@c, "zz"), c
c := "abcdef"
? SetC(@c, REPLICATE("x", 300)), c
c := "abcdef"
? EVAL({|| c := "yy"}), c
c := "abcdef"
? LEN(c), SetC(@c, "zz"), c
PRIVATE p
p := "private text"
? Clear(), p
? p

FUNCTION SetC(x, v)
x := v
RETURN LEN(v)

FUNCTION Clear()
p := "q"
RETURN 1
