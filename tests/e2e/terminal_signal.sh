#!/usr/bin/env bash
# A run on a real (pseudo) terminal ended from outside by SIGTERM, SIGHUP or SIGQUIT gives
# the terminal back as it was and prints the last screen as plain text, as a normal end
# does, and then ends by that signal.
#
#   terminal_signal.sh VOKRUN VOK
#
# The program prints 30 lines, makes a file to say it got that far, and waits in INKEY(0);
# the signal goes to the run (its process id written by the shell that becomes vokrun).
set -u
vokrun=$1
vok=${2:-}
. "$(cd "$(dirname "$0")" && pwd)/tmux_lib.sh" termsig
printf '%s\n' 'LOCAL i' 'FOR i := 1 TO 30' '   ? "line " + LTRIM(STR(i))' 'NEXT' \
  'MEMOWRIT("started.txt", "yes")' 'INKEY(0)' > wait.prg
"$vok" wait.prg > compile.log 2>&1 || { echo "compiling failed:"; cat compile.log; exit 1; }
unset VOK_CONSOLE VOK_SCREEN VOK_KEYS VOK_CLOCK
failed=0
# A tmux server of its own for each case: a server being killed can still take the next
# case's new session and drop it.
base=$sock
for case in TERM:15 HUP:1 QUIT:3; do
  sig=${case%:*} number=${case#*:}
  sock="$base-$sig"
  rm -f started.txt pid status stty done
  tmux -L "$sock" -f /dev/null new-session -d -x 100 -y 30 \
    "cd '$work' && ulimit -c 0; sh -c 'echo \$\$ > pid; exec \"$vokrun\" -q wait'; echo \"status=\$?\" > status; stty -a > stty; touch done; sleep 60"
  for _ in $(seq 1 600); do
    [ -f started.txt ] && [ -s pid ] && break
    sleep 0.05
  done
  [ -f started.txt ] || fail "SIG$sig: the program did not start"
  kill -s "$sig" "$(cat pid)"
  for _ in $(seq 1 600); do
    [ -f done ] && break
    sleep 0.05
  done
  [ -f done ] || fail "SIG$sig: the run did not end"
  pane=$(tmux -L "$sock" capture-pane -p)
  # The last screen: the 25 rows from "line 6" to "line 30".
  for want in "line 6" "line 17" "line 30"; do
    if ! grep -qx "$want" <<<"$pane"; then
      echo "SIG$sig: \"$want\" of the last screen was not printed:"; echo "$pane"; failed=1
    fi
  done
  if grep -qx "line 5" <<<"$pane"; then
    echo "SIG$sig: a row that scrolled off the screen was printed:"; echo "$pane"; failed=1
  fi
  if ! grep -q "status=$((128 + number))" status; then
    echo "SIG$sig: exit $(cat status), not the signal's"; failed=1
  fi
  for flag in icanon echo isig icrnl ixon opost; do
    if ! grep -qw -- "$flag" stty || grep -qw -- "-$flag" stty; then
      echo "SIG$sig: terminal not restored: $flag is off"; failed=1
    fi
  done
  tmux -L "$sock" kill-server >/dev/null 2>&1
done
exit $failed
