#!/usr/bin/env bash
# Programs that share one table through the locking protocol: a record lock held by one is
# refused to another until it is released, a different record stays free, and eight
# programs that add to one counter under its lock and append records of their own lose no
# update and overwrite no record.
#
#   lock_processes.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
on_exit() { kill $(jobs -p) 2>/dev/null; }
make_work locks
headless real
cp "$here/lock_worker.prg" .
"$vok" lock_worker.prg >/dev/null || exit 1
run() { "$vokrun" -q lock_worker -p "$@" < /dev/null | tr -d '\r' | sed '/^$/d'; }
status=0
expect() {
  if [ "$1" != "$2" ]; then
    echo "$3: expected:"; echo "$2"; echo "got:"; echo "$1"
    status=1
  fi
}

# Two programs: one holds record 1, the other is refused it until it is released.
run create
run hold > hold.out &
holder=$!
got=$(run contend)
wait "$holder"
expect "$got" "record 1 refused: .F. .T.
file refused: .F. .T.
record 2 granted: .T. .F.
record 1 after release: .T.
file granted: .T." "the contending program"
expect "$(cat hold.out)" "hold rlock: .T.
hold sees: 77" "the holding program"

# Eight programs, each adding 1 to the counter 40 times and appending 40 records.
rm -f TALLY.DBF
run create
pids=()
for id in 1 2 3 4 5 6 7 8; do
  run count "$id" 40 > "count$id.out" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
for id in 1 2 3 4 5 6 7 8; do
  expect "$(cat "count$id.out")" "" "program $id"
done
expect "$(run check 8 40)" "counter: 320 records: 322" "the shared table after eight programs"
exit $status
