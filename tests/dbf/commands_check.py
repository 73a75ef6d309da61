"""Checks the tables commands_write.prg made through Debian's python3-dbf.

    commands_check.py DIR
"""
import os
import sys

import dbf


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def rows(path):
    table = dbf.Table(path, codepage="cp860")
    table.open()
    try:
        return [(r.name.strip(), round(r.amount, 2), r.notes, dbf.is_deleted(r)) for r in table]
    finally:
        table.close()


def note(i):
    return chr(64 + i) * (i * 300)


def main():
    d = sys.argv[1]
    live = [("N1", 1.25, note(1), False), ("N3", 3.75, note(3), False), ("N5", 6.25, note(5), False)]
    cases = {
        "PACKED.DBF": live,
        "COPIED.DBF": live[1:],
        "ZAPPED.DBF": [],
        "APPENDED.DBF": live[:2],
        "SORTED.DBF": [live[2], live[1][:3] + (True,), live[0]],
        "TOTALLED.DBF": [("N1", 11.25, note(1), False)],
    }
    for name, want in cases.items():
        got = rows(os.path.join(d, name))
        if got != want:
            fail("%s: %r, expected %r" % (name, [g[:2] + (len(g[2]),) for g in got], [w[:2] + (len(w[2]),) for w in want]))
    table = dbf.Table(os.path.join(d, "JOINED.DBF"), codepage="cp860")
    table.open()
    try:
        joined = [(r.name.strip(), round(r.amount, 2)) for r in table]
        names = table.field_names
    finally:
        table.close()
    if names != ["name", "amount"] or joined != [("N3", 3.75), ("N5", 6.25), ("N5", 6.25)]:
        fail("JOINED.DBF: %r %r" % (names, joined))
    # The packed memo file holds the live texts only: a head block and 1 + 2 + 3 blocks.
    size = os.path.getsize(os.path.join(d, "PACKED.DBT"))
    if size != 512 * 7 + 1:
        fail("PACKED.DBT is %d bytes" % size)
    if os.path.getsize(os.path.join(d, "ZAPPED.DBT")) != 513:
        fail("ZAPPED.DBT is not an empty memo file")
    print("ok")


main()
