"""Reads the table the shared writers left, byte by byte and through dbfread.

    shared_append_check.py TABLE WRITERS TIMES     (writer n appended n * TIMES records)

Every record holds a live delete byte (a space), the file ends with the counted records
and one 0x1A, each writer's records are all there, and dbfread reads every one of them.
"""
import struct
import sys

import dbfread


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def main():
    path, writers, times = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = open(path, "rb").read()
    count, header_length, record_length = struct.unpack("<IHH", data[4:12])
    appended = sum(w * times for w in range(1, writers + 1))
    if count != appended:
        fail("the header counts %d records, %d were appended" % (count, appended))
    end = header_length + count * record_length
    if len(data) != end + 1 or data[end] != 0x1A:
        fail("the file is %d bytes, the counted records end at %d and one 0x1A follows them" % (len(data), end))
    seen = set()
    for n in range(count):
        record = data[header_length + n * record_length:header_length + (n + 1) * record_length]
        if record[0] != 0x20:
            fail("record %d starts %r" % (n + 1, record[:8]))
        seen.add(record[1:7].decode("ascii"))
    want = {"%s%05d" % (chr(64 + w), i) for w in range(1, writers + 1) for i in range(1, w * times + 1)}
    if seen != want:
        fail("%d codes missing, %d unexpected" % (len(want - seen), len(seen - want)))
    read = len(dbfread.DBF(path, load=True).records)
    if read != count:
        fail("dbfread reads %d of %d records" % (read, count))


main()
