#!/usr/bin/env bash
# The cursor's shape on a real (pseudo) terminal: MEMOEDIT in overwrite mode shows an
# underline, Ins switches to a block and back (the terminal's cursor-shape sequence goes
# out each time), and at exit the terminal's own shape is put back.
#
#   terminal_cursor.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(cd "$(dirname "$0")" && pwd)/tmux_lib.sh" cursor
printf '%s\n' 'LOCAL c' 'CLEAR' '@ 0, 0 SAY "ready"' 'c := MEMOEDIT("text", 2, 0, 8, 40)' \
  'MEMOWRIT("done.txt", c)' > shape.prg
"$vok" shape.prg > compile.log 2>&1 || { echo "compiling failed:"; cat compile.log; exit 1; }
# The pane waits for the capture of its output to start before vokrun runs.
unset VOK_CONSOLE VOK_SCREEN VOK_KEYS VOK_CLOCK
tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$work' && while [ ! -f go ]; do sleep 0.05; done; '$vokrun' -q shape; sleep 60"
tmux -L "$sock" pipe-pane -o "cat > '$work/raw.out'"
touch go
wait_for "^ready" || fail "the program did not start"
underline=$'\e[3 q' block=$'\e[1 q' own=$'\e[0 q'
# Waits up to five seconds for the output after the first FROM bytes to hold TEXT.
seen_after() {
  for _ in $(seq 1 100); do
    tail -c +"$(($1 + 1))" raw.out | grep -qF "$2" && return 0
    sleep 0.05
  done
  return 1
}
seen_after 0 "$underline" || { echo "overwrite mode sent no underline"; exit 1; }
mark=$(stat -c %s raw.out)
send IC
seen_after "$mark" "$block" || { echo "Ins sent no block cursor"; exit 1; }
mark=$(stat -c %s raw.out)
send IC
seen_after "$mark" "$underline" || { echo "Ins again sent no underline"; exit 1; }
mark=$(stat -c %s raw.out)
send C-w
wait_file done.txt || fail "Ctrl+W did not end MEMOEDIT"
seen_after "$mark" "$own" || { echo "the terminal's own shape was not put back at exit"; exit 1; }
exit 0
