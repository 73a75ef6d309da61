* A replay that reads a key where the recorded run was still polling ends with error 2.
? "recording", AUTOREC(.T., "idle.mac")
? "timed out", INKEY(0.5)
AUTOCLOSE()
? "header", ASC(SUBSTR(MEMOREAD("idle.mac"), 2, 1))
? "replaying", AUTORUN(.T., "idle.mac")
WAIT "key: "
? "never here"
