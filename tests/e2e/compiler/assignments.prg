* Assignment forms on texts.
x = "a"
x += "b"
x := x + "c"
M->y := x
? y
#define GREETING "hello"
? GREETING
