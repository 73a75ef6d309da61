#!/usr/bin/env bash
# Records and index pages read while another program changes the files: a record changed
# and one appended by another program under their locks are what GOTO, SEEK and the index
# order show after a lock; a table cut by another program while it is open (shared and
# exclusive, a small table whose end then lies in the first page of the file and a large
# one whose records lie in pages past the new end) gives the error a cut table gives, never
# a fault.
#
#   mapped_reads.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
on_exit() { kill $(jobs -p) 2>/dev/null; }
make_work mapped-reads
headless real
cp "$here/mapped_reads.prg" .
"$vok" mapped_reads.prg >/dev/null || exit 1
run() { "$vokrun" -q mapped_reads -p "$@" < /dev/null 2>&1 | tr -d '\r' | sed '/^ *$/d'; }
status=0
expect() {
  if [ "$1" != "$2" ]; then
    echo "$3: expected:"; echo "$2"; echo "got:"; echo "$1"
    status=1
  fi
}

run create 20
run reader > reader.out &
reader=$!
expect "$(run writer)" "rlock: .T." "the writer"
wait "$reader"
expect "$(cat reader.out)" "first: K00037              1.00
record 7: K00259              7.00
locked: .T.
record 7: A0007             700.00
seek A0007: .T.          7.00        700.00
seek A0021: .T.         21.00       2100.00
in order: A0007/700 A0021/2100 K00037/1
last: K00740             20.00" "the reader"

# records, sharing, the size the table is cut to, and what the program shows; the header
# of MR is 97 bytes, a record 17.
cut_error="** ERROR R0012: invalid DBF file: MR"
while read -r records mode size shows; do
  rm -f MR.DBF MRN.VTX
  run create "$records"
  "$vokrun" -q mapped_reads -p cut "$mode" "$size" < /dev/null > cut.out 2>&1
  rc=$?
  got=$( (tr -d '\r' < cut.out; echo "status $rc") | grep -E '^(before|after|walked|\*\* ERROR|   line|status)')
  want=$(echo "$shows" | sed 's/|/\n/g; s/ERR/'"$cut_error"'/')
  expect "$got" "$want" "$records records, $mode, cut to $size"
done <<'CASES'
20 S 98 before: K00259              7.00|ERR|   line(75), proc MAPPED_READS|status 12
20 E 98 before: K00259              7.00|ERR|   line(75), proc MAPPED_READS|status 12
20 E 300 before: K00259              7.00|ERR|   line(75), proc MAPPED_READS|status 12
3000 S 98 before: K00259              7.00|ERR|   line(75), proc MAPPED_READS|status 12
3000 E 30000 before: K00259              7.00|after: K00703             19.00|ERR|   line(81), proc MAPPED_READS|status 12
3000 S 30000 before: K00259              7.00|after: K00703             19.00|ERR|   line(81), proc MAPPED_READS|status 12
CASES
exit $status
