* hello.prg: the demo program of `make demo`.
? "Hello from vok!"
? "Today is " + DTOC(DATE()) + ", " + TIME()
? "2 + 3 * 4 =", 2 + 3 * 4
