* Expression texts: compiled once and run later (also after a trip through a file),
* compiled and run at once, and the failures reported through the by-reference arguments.
nErr := -1
cMsg := "?"
u := EVALCOMP("UPPER('ab') + 'c'", @nErr, @cMsg)
? "evalcomp", LEN(u) > 0
? "no error", nErr, "[" + cMsg + "]"
? "evalexec", EVALEXEC(u, @nErr)
MEMOWRIT("unit.bin", u)
? "from file", EVALEXEC(MEMOREAD("unit.bin"), @nErr)
? "junk", EVALEXEC("junk", @nErr)
? "junk error", nErr
? "bad text", "[" + EVALCOMP("1 +", @nErr, @cMsg) + "]"
? "bad text error", nErr > 0
? "evaluate", EVALUATE("6 * 7", @nErr, @cMsg)
? "unknown", EVALUATE("NOSUCH(1)", @nErr, @cMsg)
? "unknown error", nErr, cMsg
? "empty"
EVALEXEC("", @nErr)
