#!/usr/bin/env bash
# Eight programs append and replace through one shared table and its index at the same
# time; afterwards the index checks clean, holds one entry per record, and finds every one.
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
"$vokrun" -q shared_writers -p create >/dev/null || exit 1
pids=()
for n in 1 2 3 4 5 6 7 8; do
  "$vokrun" -q shared_writers -p write "$n" >"out$n.txt" 2>&1 &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do
  wait "$p" || status=1
done
[ $status = 0 ] || { cat out*.txt; exit 1; }
"$check" WRITERSN.VTX 1200 || exit 1
got=$("$vokrun" -q shared_writers -p check | tr -s ' \r\n' ' ')
echo "check: $got"
[ "$(echo $got)" = "0.00 1200.00 1200.00" ] || exit 1
