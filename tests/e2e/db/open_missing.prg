USE nosuch
? "not reached"
