#!/usr/bin/env bash
# A program killed while it appends leaves a table that opens again, with at most the
# record in flight lost: shared (every append written through) and exclusive (records
# buffered, made live in the file a window at a time).
#
#   kill_append.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vok-kill.XXXXXX")
trap 'rm -rf "$work"' EXIT
export VOK_CONSOLE=headless
cd "$work" || exit 1
cp "$here/kill_fill.prg" "$here/kill_check.prg" .
"$vok" kill_fill.prg >/dev/null && "$vok" kill_check.prg >/dev/null || exit 1
status=0
for mode in S E; do
  rm -f NUMBERS.DBF
  "$vokrun" -q kill_check -p create >/dev/null
  "$vokrun" -q kill_fill -p "$mode" >/dev/null &
  pid=$!
  sleep 1
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  got=$("$vokrun" -q kill_check -p check | tr -d '\r\n ')
  echo "$mode: $got"
  [ "$got" = ok ] || status=1
done
exit $status
