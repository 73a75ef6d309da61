#!/usr/bin/env bash
# A framed ACHOICE on a real (pseudo) terminal through tmux: the frame and the items show
# in the terminal's own line characters, Down and a hot letter move the bar, Enter chooses,
# and the program prints the number ACHOICE gave back.
#
#   achoice_terminal.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
need_tmux
sock="vok-achoice-$$"
on_exit() { tmux -L "$sock" kill-server >/dev/null 2>&1; }
make_work achoice-tty
unset VOK_CONSOLE VOK_SCREEN VOK_KEYS
cat > "$work/listtty.prg" <<'PRG'
PRIVATE aList := {"Apple", "Banana", "Cherry", "Date"}, n
SET CONFIRM ON
CLEAR
n := ACHOICE(2, 4, 7, 20, aList, .T., "", 1, , , , "S")
CLEAR
? "chosen=" + LTRIM(STR(n))
PRG
(cd "$work" && "$vok" listtty.prg > compile.log 2>&1) || { cat "$work/compile.log"; exit 1; }
tmux -L "$sock" -f /dev/null new-session -d -x 100 -y 30 \
  "cd '$work' && '$vokrun' -q listtty; echo \"status=\$?\" > status; touch done; sleep 60"
for _ in $(seq 1 200); do
  tmux -L "$sock" capture-pane -p | grep -q "Cherry" && break
  sleep 0.05
done
pane=$(tmux -L "$sock" capture-pane -p)
if ! grep -q "┌─*┐" <<<"$pane" || ! grep -q "│Banana *│" <<<"$pane"; then
  echo "the list is not shown as expected:"; echo "$pane"; exit 1
fi
# Down to Banana, then the hot letter d moves the bar to Date (SET CONFIRM ON), Up to Cherry.
tmux -L "$sock" send-keys Down
tmux -L "$sock" send-keys -l "d"
tmux -L "$sock" send-keys Up
sleep 0.3
tmux -L "$sock" send-keys Enter
for _ in $(seq 1 200); do
  [ -f "$work/done" ] && break
  sleep 0.05
done
if [ ! -f "$work/done" ]; then
  echo "the list did not end:"; tmux -L "$sock" capture-pane -p; exit 1
fi
pane=$(tmux -L "$sock" capture-pane -p)
grep -q "chosen=3" <<<"$pane" || { echo "unexpected screen:"; echo "$pane"; exit 1; }
grep -q "status=0" "$work/status" || { echo "exit: $(cat "$work/status")"; exit 1; }
exit 0
