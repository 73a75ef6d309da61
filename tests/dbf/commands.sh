#!/usr/bin/env bash
# Tables that PACK, ZAP, COPY TO and APPEND FROM write read back exactly through Debian's
# python3-dbf. Skipped (77) when it is not installed in Debian's own Python.
#
#   commands.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
need_python dbf
make_work dbfcmd
headless
cp "$here/commands_write.prg" .
"$vok" commands_write.prg >/dev/null || exit 1
"$vokrun" -q commands_write </dev/null >/dev/null || { echo "commands_write failed"; exit 1; }
"$py" -W ignore "$here/commands_check.py" "$work"
