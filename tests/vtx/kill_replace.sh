#!/usr/bin/env bash
# A program killed while it replaces indexed keys (shared: each change written through
# under the index lock; exclusive: pages written back as the cache evicts them) leaves
# indexes that opening refuses (error 84, rebuild) or that answer right, never ones that
# answer wrongly; REINDEX then rebuilds them and they check clean. The changing mark
# reaches the file before the record and leaves it only after the record and the pages:
# a kill between the index change and the record's write leaves a refused index, never
# one entry under a key the table does not hold.
#
#   kill_replace.sh VOKRUN VOK VTX_CHECK
set -u
vokrun=$1
vok=$2
check=$3
. "$(dirname "$0")/../lib.sh"
make_work vtx-kill-replace
headless real
cp "$here/kill_replace.prg" .
"$vok" kill_replace.prg >/dev/null || exit 1
status=0
refused=0
for run in S:0.5 E:0.5 S:1.2 E:1.2; do
  mode=${run%%:*}
  delay=${run#*:}
  rm -f KILLED.DBF KILLEDN.VTX KILLEDA.VTX started
  "$vokrun" -q kill_replace -p fill >/dev/null || exit 1
  "$vokrun" -q kill_replace -p replace "$mode" >/dev/null 2>&1 &
  pid=$!
  # The delay counts from the first replacements: on a loaded machine the program may take
  # longer than the delay only to start.
  wait_file started
  sleep "$delay"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  got=$("$vokrun" -q kill_replace -p open 2>&1 | tr -d '\r\n ')
  case "$got" in
    *R0084*) got=refused; refused=$((refused + 1)) ;;
  esac
  rebuilt=$("$vokrun" -q kill_replace -p rebuild 2>&1 | tr -d '\r\n ')
  echo "$mode $delay: $got, rebuilt: $rebuilt"
  case "$mode:$got" in
    *:refused|*:clean) ;;
    *) status=1 ;;
  esac
  [ "$rebuilt" = clean ] || status=1
  for f in KILLEDN.VTX KILLEDA.VTX; do
    "$check" "$f" 5000 >/dev/null || { echo "$f after REINDEX:"; "$check" "$f" 5000; status=1; }
  done
done
# A kill in the middle of replacements leaves the mark nearly always: a run of four that
# never meets it has lost the mark.
[ "$refused" -gt 0 ] || { echo "no run left a refused index"; status=1; }
exit $status
