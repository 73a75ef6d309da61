#!/usr/bin/env bash
# A program killed while it appends leaves a table that opens again, with at most the
# record in flight lost: shared (every append written through) and exclusive (records
# buffered, made live in the file a window at a time).
#
#   kill_append.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
make_work kill
headless real
cp "$here/kill_fill.prg" "$here/kill_check.prg" .
"$vok" kill_fill.prg >/dev/null && "$vok" kill_check.prg >/dev/null || exit 1
status=0
for mode in S E; do
  rm -f NUMBERS.DBF started
  "$vokrun" -q kill_check -p create >/dev/null
  "$vokrun" -q kill_fill -p "$mode" >/dev/null &
  pid=$!
  # The second counts from the first appends: on a loaded machine the program may take
  # longer than that only to start.
  wait_file started
  sleep 1
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  got=$("$vokrun" -q kill_check -p check | tr -d '\r\n ')
  echo "$mode: $got"
  [ "$got" = ok ] || status=1
done
exit $status
