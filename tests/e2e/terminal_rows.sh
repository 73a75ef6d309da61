#!/usr/bin/env bash
# A terminal of 24 rows, smaller than the 25-row screen (tmux cannot grow on request):
# while a GET on the last row is read, the terminal shows the band of rows that holds it,
# with the cursor on it, and what is typed lands in it; a GET on row 1 brings the top rows
# back into view.
#
#   terminal_rows.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(cd "$(dirname "$0")" && pwd)/tmux_lib.sh" rows
printf '%s\n' 'PRIVATE cName, cCity' 'cName := SPACE(10)' 'cCity := SPACE(10)' 'CLEAR' \
  '@ 0, 0 SAY "top row"' '@ 1, 0 SAY "City" GET cCity' '@ 24, 0 SAY "Name" GET cName' \
  '@ 23, 0 SAY "row 23"' 'READ' \
  'MEMOWRIT("done.txt", "[" + cName + "][" + cCity + "]")' > rows.prg
"$vok" rows.prg > compile.log 2>&1 || { echo "compiling failed:"; cat compile.log; exit 1; }
tty_start 80 24 rows
wait_for "^top row" || fail "the program did not start at the top row"
send Down
wait_for "^Name" || fail "the GET on row 24 is not in view"
pane=$(tmux -L "$sock" capture-pane -p)
[ "$(sed -n 24p <<<"$pane" | cut -c1-4)" = "Name" ] || fail "the GET on row 24 is not the terminal's last row"
[ "$(tmux -L "$sock" display -p '#{cursor_y},#{cursor_x}')" = "23,5" ] || fail "the cursor is not in the GET"
send -l "Ann"
wait_for "^Name Ann" || fail "what was typed does not show in the GET"
send Up
wait_for "^top row" || fail "back in the GET on row 1, the top row is not in view"
send -l "Rio"
send PageDown
wait_file done.txt || fail "PgDn did not end READ"
got=$(tr -d '\032\r' < done.txt)
[ "$got" = "[Ann       ][Rio       ]" ] || { echo "READ stored $got"; exit 1; }
exit 0
