* The header counts nine records of which the file holds one.
USE bad
? "not reached"
