* The environment, the program's identity and the fixed answers.
? "gete", GETE("VOK_E2E_VAR"), GETE("vok_e2e_var"), "[" + GETE("VOK_E2E_NONE") + "]"
? "getenv", GETENV("Vok_E2e_Var")
? "os", OS(), "[" + NETNAME() + "]"
? "progname", PROGNAME()
? "proc", PROCNAME(), PROCLINE()
DO inner
? "isfunc", ISFUNC("substr"), ISFUNC("inner"), ISFUNC("nosuch")
? "inert", ISCOLOR(), ISPRINTER(), VIDEOMODE(), NETWORK(), NETERR(), "[" + TERMNAME() + "]"
? "memory", MEMORY() > 0
? "bell", BELL()

PROCEDURE inner
   ? "inner", PROCNAME(), PROCLINE()
RETURN
