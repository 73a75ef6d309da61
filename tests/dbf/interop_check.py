"""Checks DBF and DBT files against Debian's python3-dbf and python3-dbfread.

    interop_check.py read DIR     the table vokrun wrote (interop_write.prg) reads back exactly
    interop_check.py write DIR    writes the table that interop_read.prg reads
"""
import datetime
import os
import sys

import dbf
import dbfread

EXPECTED = [
    # name, amount, born, ok, notes, deleted
    ("Smith", 12.5, datetime.date(1999, 12, 24), True, "short memo, now longer than it was", False),
    ("Jones", -3.0, None, False, "x" * 1500, True),
    ("Brown", None, None, None, "third", False),
    ("Grey", None, None, None, "a" * 511, False),
    ("Black", None, None, None, "b" * 1023, False),
    ("Green", None, None, None, "g" * 1023, False),
    ("White", None, None, None, "after", False),
]


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def check_dbfread(path):
    table = dbfread.DBF(path, encoding="cp860", load=True)
    rows = [(r, False) for r in table.records] + [(r, True) for r in table.deleted]
    got = sorted(rows, key=lambda x: [e[0] for e in EXPECTED].index(x[0]["NAME"]))
    for (r, deleted), want in zip(got, EXPECTED):
        have = (r["NAME"], r["AMOUNT"], r["BORN"], r["OK"], r["NOTES"], deleted)
        if have != want:
            fail("dbfread %r != %r" % (have, want))
    if len(got) != len(EXPECTED):
        fail("dbfread found %d records" % len(got))


def check_dbf(path):
    table = dbf.Table(path, codepage="cp860")
    table.open()
    try:
        if len(table) != len(EXPECTED):
            fail("dbf found %d records" % len(table))
        for r, want in zip(table, EXPECTED):
            have = (r.name.rstrip(), r.amount, r.born, r.ok, r.notes, dbf.is_deleted(r))
            if have != want:
                fail("dbf %r != %r" % (have, want))
    finally:
        table.close()


def write_table(directory):
    path = os.path.join(directory, "people.dbf")
    table = dbf.Table(path, "name C(12); amount N(9,2); born D; ok L; notes M", dbf_type="db3",
                      codepage="cp860")
    table.open(dbf.READ_WRITE)
    table.append(("Ana", 3.25, datetime.date(2024, 2, 29), True, "one block"))
    table.append(("Rui", -10.5, None, False, "memo " * 300))
    table.append(("Zé", 0, datetime.date(1900, 1, 1), None, ""))
    dbf.delete(table[1])
    table.close()


def main():
    mode, directory = sys.argv[1], sys.argv[2]
    if mode == "read":
        names = {n.upper(): n for n in os.listdir(directory)}
        path = os.path.join(directory, names["CUST.DBF"])
        if "CUST.DBT" not in names:
            fail("no memo file beside the table: %s" % sorted(names))
        check_dbfread(path)
        check_dbf(path)
        print("ok")
    else:
        write_table(directory)


main()
