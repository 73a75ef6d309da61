* Alt+D read by a key wait enters the debugger at once at the waiting line; after Go the
* wait goes on and reads the next key. (A snapshot first keeps the key from the check
* before each line: the wait is the first to read it.)
? "waiting"
k := INKEY(0)
? "got", k
