#!/usr/bin/env bash
# The memo editor on a real (pseudo) terminal through tmux: keys typed into the pane edit
# the text, Ctrl+W ends the edit, and the program prints what MEMOEDIT gave back; then
# EDIT MEMO shows its status line, Ctrl+W stores into the variable, Esc and Y leave.
#
#   memo_terminal_check.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
need_tmux
sock="vok-memo-$$"
on_exit() { tmux -L "$sock" kill-server >/dev/null 2>&1; }
make_work memo-tty
unset VOK_CONSOLE VOK_SCREEN VOK_KEYS
cat > "$work/memotty.prg" <<'PRG'
LOCAL c
PRIVATE c2 := "cmd text"
CLEAR
@ 0, 0 SAY "memo:"
c := MEMOEDIT("first words", 2, 0, 8, 40)
CLEAR
EDIT MEMO c2 WINDOW 2, 0, 8, 40
CLEAR
? "result=[" + STRTRAN(c, CHR(13) + CHR(10), "|") + "]"
? "command=[" + c2 + "]"
PRG
(cd "$work" && "$vok" memotty.prg > compile.log 2>&1) || { cat "$work/compile.log"; exit 1; }
tmux -L "$sock" -f /dev/null new-session -d -x 100 -y 30 \
  "cd '$work' && '$vokrun' -q memotty; echo \"status=\$?\" > status; touch done; sleep 60"
# Wait until the editor shows the text, then type.
for _ in $(seq 1 200); do
  tmux -L "$sock" capture-pane -p | grep -q "first words" && break
  sleep 0.05
done
tmux -L "$sock" send-keys End
tmux -L "$sock" send-keys -l " typed"
tmux -L "$sock" send-keys Enter
tmux -L "$sock" send-keys -l "line two"
sleep 0.3
tmux -L "$sock" send-keys C-w
for _ in $(seq 1 200); do
  tmux -L "$sock" capture-pane -p | grep -q "Lin      1Col     1Pos       1" && break
  sleep 0.05
done
tmux -L "$sock" send-keys End
tmux -L "$sock" send-keys -l " more"
sleep 0.3
tmux -L "$sock" send-keys C-w
sleep 0.3
tmux -L "$sock" send-keys Escape
sleep 0.5
tmux -L "$sock" send-keys -l "y"
for _ in $(seq 1 200); do
  [ -f "$work/done" ] && break
  sleep 0.05
done
if [ ! -f "$work/done" ]; then
  echo "the edit did not end:"; tmux -L "$sock" capture-pane -p; exit 1
fi
pane=$(tmux -L "$sock" capture-pane -p)
if ! grep -q "result=\[first words typed|line two\]" <<<"$pane" || ! grep -q "command=\[cmd text more\]" <<<"$pane"; then
  echo "unexpected screen:"; echo "$pane"; exit 1
fi
grep -q "status=0" "$work/status" || { echo "exit: $(cat "$work/status")"; exit 1; }
exit 0
