#!/usr/bin/env bash
# Tables that PACK, ZAP, COPY TO and APPEND FROM write read back exactly through Debian's
# python3-dbf. Skipped (77) when it is not installed in Debian's own Python.
#
#   commands.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
py=/usr/bin/python3
if ! "$py" -c "import dbf" 2>/dev/null; then
  echo "python3-dbf is not installed"
  exit 77
fi
make_work dbfcmd
headless
cp "$here/commands_write.prg" .
"$vok" commands_write.prg >/dev/null || exit 1
"$vokrun" -q commands_write </dev/null >/dev/null || { echo "commands_write failed"; exit 1; }
"$py" -W ignore "$here/commands_check.py" "$work"
