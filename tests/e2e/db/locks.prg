* Record and file locks of one program: a shared table opened in two areas, an empty
* shared table, an exclusive table, and a change without its lock.
LOCAL aN := {"N"}, aT := {"N"}, aL := {5}, aD := {0}
LOCAL lOk
CREATE stock FIELDS aN, aT, aL, aD
CREATE empty FIELDS aN, aT, aL, aD
USE stock EXCLUSIVE
APPEND BLANK
APPEND BLANK
APPEND BLANK
? "exclusive rlock:", RLOCK(), FLOCK()
USE stock SHARED ALIAS one
USE stock SHARED ALIAS two NEW
SELECT one
GO 1
? "one locks 1:", RLOCK()
? "again:", RLOCK(0)
SELECT two
GO 1
lOk := RLOCK(0)
? "two refused 1:", lOk, NETERR()
lOk := RLOCK(1)
? "two waited 1 second:", lOk, NETERR()
GO 2
? "two locks 2:", RLOCK()
SELECT one
GO 3
? "one locks 3 (1 released):", RLOCK()
SELECT two
GO 1
? "two locks 1 now:", RLOCK(0)
lOk := FLOCK(0, "one")
? "one refused the file (its lock of 3 given up):", lOk, NETERR()
UNLOCK
? "unlock clears neterr:", NETERR()
lOk := FLOCK(0, 1)
? "one gets the file once two unlocked:", lOk
UNLOCK ALL
? "one gets the file:", FLOCK(0, "one")
lOk := RLOCK(0)
? "two refused under the file lock:", lOk
SELECT one
REPLACE N WITH 5
? "replace under the file lock:", N
UNLOCK
USE empty SHARED NEW
lOk := RLOCK()
? "empty table:", lOk, NETERR()
? "empty file lock:", FLOCK()
UNLOCK
SELECT one
GO 2
REPLACE N WITH 6
? "not reached"
