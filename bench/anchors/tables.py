# Tables on a SQLite file database with default settings: 200,000 rows of four columns
# inserted in one transaction, one column summed over a scan in row order, an index on the
# text column, 20,000 lookups through a prepared statement, a scan in index order.
import datetime
import os
import sqlite3


def main():
    path = "anchtab.db"
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE t (name TEXT, amount REAL, born TEXT, ok INTEGER)")
    base = datetime.date(2000, 1, 1)
    with db:
        db.executemany(
            "INSERT INTO t VALUES (?, ?, ?, ?)",
            (("name%8d" % (i * 7919 % 200003), i / 4,
              (base + datetime.timedelta(days=i % 3650)).strftime("%Y%m%d"), i % 2 == 0)
             for i in range(1, 200001)))
    total = 0.0
    for (amount,) in db.execute("SELECT amount FROM t ORDER BY rowid"):
        total = total + amount
    db.execute("CREATE INDEX tn ON t (name)")
    found = 0
    lookup = "SELECT rowid FROM t WHERE name = ? LIMIT 1"
    for i in range(1, 20001):
        if db.execute(lookup, ("name%8d" % (i * 37 * 7919 % 200003),)).fetchone() is not None:
            found = found + 1
    seen = 0
    last = ""
    ordered = True
    for (name,) in db.execute("SELECT name FROM t ORDER BY name"):
        seen = seen + 1
        if name < last:
            ordered = False
        last = name
    db.close()
    os.remove(path)
    print("%.2f" % total, found, seen, "ordered" if ordered else "unordered")


main()
