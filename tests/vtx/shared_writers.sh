#!/usr/bin/env bash
# Programs append and replace through one shared table and its index at the same time
# while others only read it (walks and seeks); afterwards the index checks clean, holds one
# entry per record, and finds every one. No reader ever stops: the index locks keep a
# tree in the middle of a change from every reader. Several rounds, each on a new table.
#
#   shared_writers.sh VOKRUN VOK VTX_CHECK
set -u
vokrun=$1
vok=$2
check=$3
. "$(dirname "$0")/../lib.sh"
make_work vtx-shared
headless real
cp "$here/shared_writers.prg" .
"$vok" shared_writers.prg >/dev/null || exit 1
status=0
for round in 1 2 3 4; do
  rm -f WRITERS.DBF WRITERSN.VTX done
  "$vokrun" -q shared_writers -p create >/dev/null || exit 1
  writers=()
  readers=()
  for n in 1 2 3 4 5 6; do
    "$vokrun" -q shared_writers -p write "$n" >"out$n.txt" 2>&1 &
    writers+=($!)
  done
  for n in 7 8 9; do
    "$vokrun" -q shared_writers -p read "$n" >"out$n.txt" 2>&1 &
    readers+=($!)
  done
  for p in "${writers[@]}"; do
    wait "$p" || status=1
  done
  touch done
  for p in "${readers[@]}"; do
    wait "$p" || status=1
  done
  [ $status = 0 ] || { echo "round $round:"; cat out*.txt; exit 1; }
  "$check" WRITERSN.VTX 900 || exit 1
  got=$("$vokrun" -q shared_writers -p check | tr -s ' \r\n' ' ')
  echo "round $round check: $got"
  [ "$(echo $got)" = "0.00 900.00 900.00" ] || exit 1
done
