#!/usr/bin/env bash
# The interrupt signal: a program that waits for a key ends with error 95 at the first
# SIGINT; a program that reads no keys (a loop) ends with error 95 at its next line when a
# second SIGINT comes while the first is still pending (also inside a FOR loop of one
# statement); with SETCANCEL(.F.) the signal does nothing.
#
#   interrupt_check.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(dirname "$0")/../lib.sh"
need_compiler
make_work interrupt
printf '%s\n' 'MEMOWRIT("started.txt", "yes")' 'n := 0' 'DO WHILE .T.' '   n := n + 1' 'ENDDO' > runaway.prg
# The same in a FOR loop of one statement, whose passes run in a loop of their own.
printf '%s\n' 'MEMOWRIT("started.txt", "yes")' 'n := 0.5' 'FOR i := 1 TO 1E10' '   n := n + i' 'NEXT' > runaway_for.prg
printf '%s\n' 'MEMOWRIT("started.txt", "yes")' 'INKEY(0)' > waits.prg
printf '%s\n' 'SETCANCEL(.F.)' 'MEMOWRIT("started.txt", "yes")' 'INKEY(3)' '? "not interrupted"' > nocancel.prg
for p in runaway runaway_for waits nocancel; do
  "$vok" $p.prg > compile.log 2>&1 || { echo "compiling $p failed:"; cat compile.log; exit 1; }
done
headless real
failed=0
# A program waiting for a key reads a FIFO that stays open and silent.
mkfifo keys.fifo
exec 3<> keys.fifo
# run PROGRAM SIGNALS EXPECTED_STATUS EXPECTED_TEXT
run() {
  local prog=$1 count=$2 want_status=$3 want_text=$4 pid status
  rm -f started.txt out.txt
  "$vokrun" -q "$prog" < keys.fifo > out.txt 2> err.txt &
  pid=$!
  for _ in $(seq 1 400); do
    [ -f started.txt ] && break
    sleep 0.05
  done
  sleep 0.2
  for _ in $(seq 1 "$count"); do
    kill -INT "$pid" 2> /dev/null
    sleep 0.1
  done
  # Bounded: the run ends within moments of the signal (nocancel after its 3 seconds).
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2> /dev/null && { echo "$prog: still running"; kill -KILL "$pid"; failed=1; }
  wait "$pid" 2> /dev/null
  status=$?
  if [ "$status" != "$want_status" ]; then
    echo "$prog: exit status $status, expected $want_status"; failed=1
  fi
  if ! grep -q "$want_text" out.txt; then
    echo "$prog: expected \"$want_text\" in the output:"; cat out.txt; failed=1
  fi
}
run runaway 2 95 "ERROR R0095: interrupted"
run runaway_for 2 95 "ERROR R0095: interrupted"
run waits 1 95 "ERROR R0095: interrupted"
run nocancel 2 0 "not interrupted"
exit $failed
