* A concatenation of 1,024,000 bytes or more stops the program; one byte less is a text.
s := REPLICATE("x", 64000)
t := s + s
t := t + t
t := t + t
u := t + LEFT(t, 511999)
? "length", LEN(u)
u := u + "x"
? "never"
