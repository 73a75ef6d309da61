#!/usr/bin/env python3
# Writes a random program (its seed on the command line) of recursive one-parameter functions
# whose deepest levels look at the store in every way a program can: macros, TYPE(), STORE,
# PRIVATE, RELEASE, PUBLIC, SAVE and RESTORE, PROCNAME() and PROCLINE(), a callee reading the
# caller's parameter by name, elements out of range with an error handler, 30 levels and the
# 31st. Run with translation on and off, the two must show and write the same.
import random
import sys

LEAF = [
    '? "leaf", n, &cn, TYPE("n")',
    'STORE n + 1 TO &cn',
    'g := g + n',
    'PRIVATE n',
    'n := 3',
    'RELEASE n',
    'PUBLIC q',
    '? PROCNAME(), PROCNAME(1), PROCLINE(1)',
    'SAVE TO fzmem ALL LIKE n',
    'RESTORE FROM fzmem ADDITIVE',
    '? Peek()',
    'g := g + LEN(STR(n))',
    '? sa[n + 9]',
    'x := sa[n + 1]',
    '? Deeper(n)',
]


def program(seed):
    r = random.Random(seed)
    names = ["F%d" % i for i in range(r.randint(2, 4))]
    out = ["n := %d" % r.randint(0, 50), 'cn := "n"', "PUBLIC g := 0", "PUBLIC sa[3]", "LOCAL k"]
    if r.random() < 0.7:
        out.append("Warm()")
    for _ in range(r.randint(2, 5)):
        f = r.choice(names)
        out.append("? %s(%d), n, g" % (f, r.randint(0, 12)))
        if r.random() < 0.3:
            out.append("? Down(%d)" % r.randint(20, 40))
        if r.random() < 0.5:
            out.append("k := %s(%d)" % (f, r.randint(0, 12)))
            out.append("? k")
    out += ["RETURN", ""]
    # Freed slots for the parameters' bindings to take.
    out += ["PROCEDURE Warm", "PRIVATE " + ", ".join("w%d := %d" % (j, j) for j in range(1, 13)), "RETURN", ""]
    for f in names:
        other = r.choice(names)
        out.append("FUNCTION %s(n)" % f)
        if r.random() < 0.3:
            out.append("STATIC sa[3]")
        if r.random() < 0.3:
            out.append("LOCAL a[3]")
        out.append("IF n <= %d" % r.randint(0, 2))
        out += ["   " + r.choice(LEAF) for _ in range(r.randint(0, 3))]
        out += ["   RETURN n", "ENDIF"]
        if r.random() < 0.1:
            out.append(r.choice(LEAF))
        out.append(r.choice([
            "RETURN %s(n - 1) + %s(n - 2)" % (f, other),
            "RETURN %s(n - 1) * 2 + n" % other,
            "RETURN %s(n - 1) + 1" % f,
            "RETURN n + %s(n - 1)" % other,
        ]))
        out.append("")
    out += ["FUNCTION Down(n)", "IF n <= 0", "   RETURN PROCNAME(1)", "ENDIF", "RETURN Down(n - 1)", ""]
    out += ["FUNCTION Deeper(m)", "RETURN m + n", ""]
    if r.random() < 0.6:
        out += ["FUNCTION USERERROR(nErr, cMsg, cOp, cSrc, nLine, cProc)",
                '? "error", nErr, nLine, cProc, n, PROCNAME(1)', "RETURN 0", ""]
    out += ["FUNCTION Peek", 'RETURN TYPE("n")', ""]
    return "\n".join(out)


if __name__ == "__main__":
    sys.stdout.write(program(int(sys.argv[1])))
