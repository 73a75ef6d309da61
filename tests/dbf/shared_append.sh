#!/usr/bin/env bash
# Two and then four programs append to one shared table with its index at the same time
# and each closes it while the others still append: no program's end-of-file mark lands on a
# record another one wrote. An independent reader (python3-dbfread, and the bytes
# themselves) checks every delete byte and the count. Skipped (77) without dbfread.
#
#   shared_append.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
need_python dbfread
on_exit() { kill $(jobs -p) 2>/dev/null; }
make_work shared-append
headless real
cp "$here/shared_append.prg" .
"$vok" shared_append.prg >/dev/null || exit 1
status=0
# writers, records of the first writer
for run in "2 500" "4 200"; do
  set -- $run
  rm -f TB.DBF NN.VTX ./*.flg
  "$vokrun" -q shared_append -p create >/dev/null || exit 1
  pids=()
  for id in $(seq 1 "$1"); do
    # Writer n appends n times as many records; each but the last closes only after a
    # later one has appended past the count it last saw.
    wait_word=wait
    [ "$id" = "$1" ] && wait_word=last
    "$vokrun" -q shared_append -p write "$id" $(($2 * id)) "$wait_word" >"out$id.txt" 2>&1 &
    pids+=($!)
  done
  for id in $(seq 1 "$1"); do
    wait_file "ready$id.flg"
  done
  : > go.flg
  for p in "${pids[@]}"; do wait "$p" || status=1; done
  for id in $(seq 1 "$1"); do
    [ -s "out$id.txt" ] && { echo "writer $id:"; cat "out$id.txt"; status=1; }
  done
  "$py" -W ignore "$here/shared_append_check.py" TB.DBF "$1" "$2" || status=1
  echo "$1 writers: done"
done
exit $status
