#!/usr/bin/env bash
# A BROWSE on a real (pseudo) terminal: tmux shows the table with its headings and the
# line characters of the heading separator, moves down a record, types a new name into
# the cell and leaves with Esc; the program writes what the table then holds.
#
#   terminal_browse.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(cd "$(dirname "$0")" && pwd)/tmux_lib.sh" browse
printf '%s\n' 'LOCAL aN := {"NAME"}, aT := {"C"}, aL := {6}, aD := {0}' \
  'PRIVATE aF := {"NAME"}' 'CREATE tb FIELDS aN, aT, aL, aD' 'USE tb' \
  'APPEND BLANK' 'REPLACE NAME WITH "first"' 'APPEND BLANK' 'REPLACE NAME WITH "second"' \
  'GO TOP' 'CLEAR' 'BROWSE FIELDS aF WINDOW 1, 1, 8, 20' \
  'GO 2' 'MEMOWRIT("done.txt", "[" + NAME + "]")' > browse.prg
"$vok" browse.prg > compile.log 2>&1 || { echo "compiling failed:"; cat compile.log; exit 1; }
tty_start 80 25 browse
wait_for "second" || { echo "the browse did not show the table:"; tmux -L "$sock" capture-pane -p; exit 1; }
tmux -L "$sock" capture-pane -p | grep -q "══════" || { echo "no heading separator:"; tmux -L "$sock" capture-pane -p; exit 1; }
send Down
send C-y
send -l "third"
wait_for " third" || { echo "the cell does not show the typed name:"; tmux -L "$sock" capture-pane -p; exit 1; }
send Enter
send Escape
for _ in $(seq 1 100); do
  [ -f done.txt ] && break
  sleep 0.05
done
[ -f done.txt ] || { echo "Esc did not end BROWSE:"; tmux -L "$sock" capture-pane -p; exit 1; }
got=$(tr -d '\032\r' < done.txt)
[ "$got" = "[third ]" ] || { echo "the table holds $got"; exit 1; }
exit 0
