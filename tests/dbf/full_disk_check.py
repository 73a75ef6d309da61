"""Reads the table a failed append left, byte by byte and through dbfread.

    full_disk_check.py TABLE

The file ends with the counted records and one 0x1A (no torn record after them), every
record holds its own number and memo text, and dbfread, which reads to the end of the
file, reads exactly the counted records (a shared table may end with the failed append's
blank record, marked deleted).
"""
import struct
import sys

import dbfread


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def main():
    path = sys.argv[1]
    data = open(path, "rb").read()
    count, header_length, record_length = struct.unpack("<IHH", data[4:12])
    end = header_length + count * record_length
    if len(data) != end + 1 or data[end] != 0x1A:
        fail("%d records end at byte %d, the file has %d bytes ending %r" % (count, end, len(data), data[-4:]))
    if count < 100:
        fail("only %d records were written" % count)
    table = dbfread.DBF(path, load=True)
    records = table.records
    # On a shared table the blank record of the failed append stays, marked deleted
    # (other programs' records may follow it); it must be the last and hold nothing.
    deleted = table.deleted
    if deleted and (len(deleted) != 1 or data[end - record_length] != 0x2A or
                    data[end - record_length + 1:end].strip(b" ")):
        fail("deleted records: %r" % deleted)
    if len(records) + len(deleted) != count:
        fail("dbfread reads %d of %d records" % (len(records), count))
    for n, r in enumerate(records, 1):
        if r["ID"] != n or r["NOTE"] != ("%8d" % n) * 30:
            fail("record %d holds %r, %r" % (n, r["ID"], r["NOTE"]))


main()
