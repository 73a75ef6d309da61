#!/usr/bin/env bash
# PACK stopped by an error leaves no work file ($PK.DBF, $PK.DBT) behind, and the table
# as it was, with its backups (_PK.DBF, _PK.DBT) beside it: a memo pointer past the end of
# the memo file, and a full 200 KB tmpfs when one can be mounted (root only: skipped with
# a message otherwise).
#
#   pack_error.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
make_work pack-error
headless
cp "$here/pack_error.prg" .
"$vok" pack_error.prg >/dev/null || exit 1
status=0

# Runs the case $2 in directory $1; the PACK must stop with error $3.
pack_and_check() {
  local dir=$1 what=$2 code=$3
  cp pack_error.vok "$dir/"
  (cd "$dir" && "$vokrun" -q pack_error -p "$what" >"$work/out.txt" 2>&1)
  local rc=$?
  if [ "$rc" != "$code" ]; then
    echo "$what: PACK should stop with error $code, status $rc:"; cat out.txt
    status=1
  fi
  local left
  left=$(cd "$dir" && ls | grep -i '^\$' | tr '\n' ' ')
  if [ -n "$left" ]; then
    echo "$what: work files left behind: $left"
    status=1
  fi
  for f in PK.DBF _PK.DBF; do
    [ -f "$dir/$f" ] || { echo "$what: $f is missing"; status=1; }
  done
  if [ -f "$dir/_PK.DBF" ] && ! cmp -s "$dir/PK.DBF" "$dir/_PK.DBF"; then
    echo "$what: the table changed"
    status=1
  fi
  echo "$what: done"
}

mkdir memo
pack_and_check memo memo 78
[ -f memo/_PK.DBT ] || { echo "memo: _PK.DBT is missing"; status=1; }

if small_disk disk 200k; then
  pack_and_check disk full 20
fi
exit $status
