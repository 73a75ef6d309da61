#!/usr/bin/env bash
# A two-field form on a real (pseudo) terminal: tmux types into a character GET and a
# numeric GET, moves between them with the arrow keys, and the program writes what READ
# stored. The screen must show the fields where the GETs stand while READ runs.
#
#   terminal_form.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(cd "$(dirname "$0")" && pwd)/tmux_lib.sh" form
printf '%s\n' 'PRIVATE cName, nAge' 'cName := SPACE(10)' 'nAge := 0' 'CLEAR' \
  '@ 2, 2 SAY "Name" GET cName' '@ 3, 2 SAY "Age " GET nAge PICTURE "999"' \
  '@ 0, 0 SAY "ready"' 'READ' \
  'MEMOWRIT("done.txt", "[" + cName + "]" + STR(nAge, 4))' > form.prg
"$vok" form.prg > compile.log 2>&1 || { echo "compiling failed:"; cat compile.log; exit 1; }
tty_start 80 25 form
wait_for ready || { echo "the program did not start:"; tmux -L "$sock" capture-pane -p; exit 1; }
send -l "Ann"
wait_for "Name Ann" || { echo "the name field does not show Ann:"; tmux -L "$sock" capture-pane -p; exit 1; }
send Down
send -l "42"
wait_for "Age   42" || { echo "the age field does not show 42:"; tmux -L "$sock" capture-pane -p; exit 1; }
send Up
send End
send -l "e"
wait_for "Name Anne" || { echo "back in the name field, End and e did not give Anne:"; tmux -L "$sock" capture-pane -p; exit 1; }
send PageDown
for _ in $(seq 1 100); do
  [ -f done.txt ] && break
  sleep 0.05
done
[ -f done.txt ] || { echo "PgDn did not end READ:"; tmux -L "$sock" capture-pane -p; exit 1; }
got=$(tr -d '\032\r' < done.txt)
[ "$got" = "[Anne      ]  42" ] || { echo "READ stored $got"; exit 1; }
exit 0
