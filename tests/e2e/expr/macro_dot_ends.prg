* A "." after a macro part joins the next word or number; with nothing to join it ends the
* macro.
e := "1+2"
? STR(&e., 5)
? &e. + 1
n := &e.
? n
cV := "var"
var1 := "joined"
? &cV.1
