#!/usr/bin/env bash
# A program killed while it builds an index (INDEX ON, REINDEX, PACK's rebuild) leaves the
# table whole and an index that every use refuses (error 84) or that answers right, never
# one that answers wrongly; the refused one opens, so that REINDEX mends it.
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
refused=0
for run in index:0.3 index:0.7 index:1.1 reindex:0.4 reindex:0.9 pack:0.5 pack:1.3 pack:2.1; do
  op=${run%%:*}
  delay=${run#*:}
  "$vokrun" -q kill_build -p build "$op" >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  got=$("$vokrun" -q kill_build -p open 2>&1 | tr -d '\r\n ')
  case "$got" in
    *R0084*) got=refused; refused=$((refused + 1)) ;;
  esac
  rebuilt=$("$vokrun" -q kill_build -p rebuild 2>&1 | tr -d '\r\n ')
  echo "$op $delay: $got, rebuilt: $rebuilt"
  case "$got" in
    refused|clean) ;;
    *) status=1 ;;
  esac
  [ "$rebuilt" = clean ] || status=1
  rm -f _KILLED.DBF
done
[ "$refused" -gt 0 ] || { echo "no run left a refused index"; status=1; }
exit $status
