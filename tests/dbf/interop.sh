#!/usr/bin/env bash
# Tables vokrun writes read back exactly through Debian's python3-dbf and python3-dbfread,
# and a table python3-dbf writes opens and reads exactly in vokrun. Skipped (77) when the
# two packages are not installed in Debian's own Python.
#
#   interop.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
need_python dbf dbfread
make_work dbf
headless
cp "$here/interop_write.prg" "$here/interop_read.prg" .
"$vok" interop_write.prg >/dev/null && "$vok" interop_read.prg >/dev/null || exit 1
"$vokrun" -q interop_write >/dev/null || { echo "interop_write failed"; exit 1; }
"$py" -W ignore "$here/interop_check.py" read "$work" || exit 1
"$py" -W ignore "$here/interop_check.py" write "$work" || exit 1
"$vokrun" -q interop_read | tr -d '\r' | sed -e '/^$/d' > got.txt
if ! diff -u "$here/interop_read.out" got.txt; then
  echo "vokrun read the table python3-dbf wrote differently"
  exit 1
fi
echo ok
