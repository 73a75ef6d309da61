#!/usr/bin/env bash
# The debugger on a real (pseudo) terminal: Alt+D typed while the program waits in INKEY
# enters it at that line, F10 steps (the wait goes on and reads "x"), the next stop is the
# following line, and F5 lets the program end. The keys come through the terminal's decoder.
#
#   terminal_debugger.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
[ -n "$vok" ] || { echo "skipped: the compiler is not built"; exit 77; }
command -v tmux >/dev/null 2>&1 || { echo "skipped: no tmux"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vok-debugger.XXXXXX")
sock="vok-debugger-$$"
cleanup() { tmux -L "$sock" kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"
printf '%s\n' 'CLEAR' '@ 0, 0 SAY "ready"' 'k := INKEY(0)' 'n := 1' \
  'MEMOWRIT("done.txt", STR(k, 4) + STR(n, 2))' > dbg.prg
"$vok" dbg.prg > compile.log 2>&1 || { echo "compiling failed:"; cat compile.log; exit 1; }
unset VOK_CONSOLE VOK_SCREEN VOK_KEYS VOK_CLOCK
tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 "cd '$work' && '$vokrun' -q dbg; sleep 60"
wait_for() {
  for _ in $(seq 1 200); do
    tmux -L "$sock" capture-pane -p | grep -q "$1" && return 0
    sleep 0.05
  done
  return 1
}
send() { tmux -L "$sock" send-keys "$@"; }
fail() { echo "$1:"; tmux -L "$sock" capture-pane -p; exit 1; }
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
