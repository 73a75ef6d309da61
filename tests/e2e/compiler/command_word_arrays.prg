* Arrays named like a command word or a built-in function are assigned as they are read;
* the commands themselves still compile as commands.
LOCAL i := 2
DECLARE aT[4], TYPE[2], use[1]
aT[1] := "N"
aT[i] := "C"
aT[i + 1] = "L"
TYPE[1] := "C"
TYPE[2] = 5
TYPE[2] += 1
use[1] := "u"
? aT[1], aT[2], aT[3], TYPE[1], TYPE[2], use[1]
? AT("b", "abc"), TYPE("i")
?[in brackets]
@ 5, 0 SAY "at"
