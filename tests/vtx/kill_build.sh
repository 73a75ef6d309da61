#!/usr/bin/env bash
# A program killed while it builds an index leaves an index that opening refuses or that
# answers right (or, killed before the file was made, none), never one that answers wrongly.
#
#   kill_build.sh VOKRUN VOK VTX_CHECK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
make_work vtx-kill
headless real
cp "$here/kill_build.prg" .
"$vok" kill_build.prg >/dev/null || exit 1
"$vokrun" -q kill_build -p fill >/dev/null || exit 1
status=0
for delay in 0.3 0.7 1.1; do
  "$vokrun" -q kill_build -p build >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  got=$("$vokrun" -q kill_build -p open 2>&1 | tr -d '\r\n ')
  case "$got" in
    *R0036*|*R0037*) got=refused ;;
    # Killed before the first build created the file: there is no index to answer wrongly.
    *R0131*) got=absent ;;
  esac
  echo "$delay: $got"
  case "$got" in
    refused|clean|absent) ;;
    *) status=1 ;;
  esac
done
exit $status
