* READ FUNCTION: the procedure sees every key with its mode (0 cursor keys, 1 others), the
* GET number and READVAR; a key it claims (z) is not typed; idle polls come in mode 2.
SET SCOREBOARD OFF
SET CONFIRM ON
PRIVATE a, b, log, idle
a := "aa"
b := "bb"
log := ""
idle := 0
@ 1, 0 GET a
@ 1, 4 GET b
READ FUNCTION UserF
@ 5, 0 SAY a + " " + b + " " + log + " " + IF(idle > 0, "idle", "none")
FUNCTION UserF(mode, n, v)
IF mode == 2
   idle := idle + 1
   RETURN 0
ENDIF
log := log + STR(mode, 1) + STR(n, 1) + v + ";"
IF mode == 1 .AND. LASTKEY() == ASC("z")
   RETURN 1
ENDIF
RETURN 0
