#!/usr/bin/env bash
# The memo texts EDIT MEMO wrote into a field (the key-script case memo/editm_field of the
# end-to-end tests) read back exactly through Debian's python3-dbfread. Skipped (77) when
# it is not installed in Debian's own Python.
#
#   editmemo.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
py=/usr/bin/python3
if ! "$py" -c "import dbfread" 2>/dev/null; then
  echo "python3-dbfread is not installed"
  exit 77
fi
make_work dbfeditm
headless
case_dir="$here/../e2e/memo"
cp "$case_dir/editm_field.prg" .
"$vok" editm_field.prg >/dev/null || exit 1
VOK_KEYS="$case_dir/editm_field.keys" "$vokrun" -q editm_field >/dev/null || { echo "editm_field failed"; exit 1; }
"$py" -W ignore - "$work/CUST.DBF" <<'PY'
import sys
import dbfread
rows = [(r["NAME"], r["NOTES"]) for r in dbfread.DBF(sys.argv[1], encoding="cp860", load=True).records]
want = [("ann", "never pays late"), ("bob", "pays early")]
if rows != want:
    print("FAIL: %r, expected %r" % (rows, want))
    sys.exit(1)
print("ok")
PY
