* Alt+D read by ACCEPT, WAIT and READ enters the debugger at the waiting line; after Go
* each command reads on and gets the keys that follow. (A snapshot before each Alt+D keeps
* it from the check before each line.)
ACCEPT "name? " TO c
WAIT "key? " TO w
x := SPACE(3)
@ 5, 0 GET x
READ
? c, w, x
