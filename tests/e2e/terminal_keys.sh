#!/usr/bin/env bash
# Keys typed on a real (pseudo) terminal: tmux sends arrows, F-keys, Alt and Ctrl keys and
# "ç" to a program that shows INKEY and XLASTKEY for each; the terminal's escape sequences
# must arrive as the keys they stand for.
#
#   terminal_keys.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(cd "$(dirname "$0")" && pwd)/tmux_lib.sh" keys
printf '%s\n' 'LOCAL k' '@ 0, 0 SAY "ready"' 'DO WHILE .T.' '   k := INKEY(0)' \
  '   IF k == 113' '      EXIT' '   ENDIF' '   ? "key", LTRIM(STR(k)), LTRIM(STR(XLASTKEY()))' 'ENDDO' \
  'MEMOWRIT("done.txt", "yes")' '? "looping"' 'DO WHILE .T.' 'ENDDO' > keys.prg
"$vok" keys.prg > compile.log 2>&1 || { echo "compiling failed:"; cat compile.log; exit 1; }
tty_start 100 30 keys
wait_for ready || { echo "the program did not start:"; tmux -L "$sock" capture-pane -p; exit 1; }
# One key at a time, each awaited, so that a lone Esc is not joined to what follows.
expect=()
key() {  # key WANT_INKEY WANT_XLASTKEY tmux-keys...
  local want="key $1 $2"; shift 2
  send "$@"
  expect+=("$want")
  wait_for "^$want\$" || { echo "no \"$want\" after $*:"; tmux -L "$sock" capture-pane -p; exit 1; }
}
key 5 328 Up
key 24 336 Down
key 19 331 Left
key 26 371 C-Left
key 1 327 Home
key 6 335 End
key 18 329 PPage
key 7 339 DC
key 28 28 F1
key -1 -1 F2
key -9 -9 F10
key -40 -40 F11
key -10 -10 S-F1
key 286 286 M-a
key 376 376 M-1
key 1 1 C-a
key 13 13 Enter
key 135 135 -l "ç"
key 27 27 Escape
send q
for _ in $(seq 1 100); do
  [ -f done.txt ] && break
  sleep 0.05
done
[ -f done.txt ] || { echo "q did not end the key loop:"; tmux -L "$sock" capture-pane -p; exit 1; }
# Ctrl-C twice ends a loop that reads no keys.
wait_for "^looping" || { echo "the program did not reach its loop"; exit 1; }
send C-c
sleep 0.2
send C-c
wait_for "ERROR R0095: interrupted" || { echo "Ctrl-C did not end the loop:"; tmux -L "$sock" capture-pane -p; exit 1; }
exit 0
