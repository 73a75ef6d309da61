#!/usr/bin/env bash
# The debugger on a real (pseudo) terminal: Alt+D typed while the program waits in INKEY
# enters it at that line, F10 steps (the wait goes on and reads "x"), the next stop is the
# following line, and F5 lets the program end. The keys come through the terminal's decoder.
#
#   terminal_debugger.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(cd "$(dirname "$0")" && pwd)/tmux_lib.sh" debugger
printf '%s\n' 'CLEAR' '@ 0, 0 SAY "ready"' 'k := INKEY(0)' 'n := 1' \
  'MEMOWRIT("done.txt", STR(k, 4) + STR(n, 2))' > dbg.prg
"$vok" dbg.prg > compile.log 2>&1 || { echo "compiling failed:"; cat compile.log; exit 1; }
tty_start 80 25 dbg
wait_for ready || fail "the program did not start"
send M-d
wait_for "Prog: DBG.PRG *00003:000" || fail "Alt+D did not stop at line 3"
send F10
wait_for "^ready" || fail "after F10 the program's screen is not shown"
send -l x
wait_for "Prog: DBG.PRG *00004:000" || fail "the step did not stop at line 4"
send F5
for _ in $(seq 1 100); do
  [ -f done.txt ] && break
  sleep 0.05
done
[ -f done.txt ] || fail "F5 did not let the program end"
got=$(tr -d '\032\r' < done.txt)
[ "$got" = " 120 1" ] || { echo "the program stored \"$got\""; exit 1; }
exit 0
