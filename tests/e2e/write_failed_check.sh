#!/usr/bin/env bash
# COPY TO, SORT, TOTAL and JOIN writing a table that cannot grow (a file-size limit,
# SIGXFSZ ignored): error 20, and the message names the file being written, never the
# command's own alias for it.
#
#   write_failed_check.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
make_work write-failed
headless
cp "$here/db/write_failed.files/write_failed.prg" .
"$vok" write_failed.prg >/dev/null || exit 1
"$vokrun" -q write_failed -p make > make.txt 2>&1 || { echo "making the table failed:"; cat make.txt; exit 1; }
status=0
for c in copy:copied sort:sorted total:totals join:joined; do
  mode=${c%%:*}
  file=${c#*:}
  (trap '' XFSZ && ulimit -f 64 && "$vokrun" -q write_failed -p "$mode" > out.txt 2>&1)
  rc=$?
  msg=$(tr -d '\r' < out.txt | grep "ERROR")
  if [ "$rc" != 20 ] || ! printf '%s' "$msg" | grep -qi "write error: .*$file\.dbf"; then
    echo "$mode: expected error 20 naming $file.dbf, got status $rc: $msg"
    status=1
  fi
  if LC_ALL=C grep -q $'KCP\x01\|KLRSORTED' out.txt; then
    echo "$mode: the message names the command's alias:"; cat out.txt
    status=1
  fi
done
exit $status
