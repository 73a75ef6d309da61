#!/usr/bin/env bash
# Drives the terminal presenter through tmux: vokrun runs on a real (pseudo) terminal, and
# afterwards the pane must show its last screen as plain text and the terminal must be back
# in its normal mode (canonical input, echo, output processing).
#
#   terminal_check.sh VOKRUN
set -u
vokrun=$1
. "$(dirname "$0")/../lib.sh"
need_tmux
sock="vok-e2e-$$"
on_exit() { tmux -L "$sock" kill-server >/dev/null 2>&1; }
make_work tty
unset VOK_CONSOLE VOK_SCREEN VOK_KEYS
tmux -L "$sock" -f /dev/null new-session -d -x 100 -y 30 \
  "cd '$work' && '$vokrun' -x; echo \"status=\$?\" > status; stty -a > stty; touch done; sleep 60"
# Wait for the run to finish (bounded: the run itself takes milliseconds).
for _ in $(seq 1 400); do
  [ -f "$work/done" ] && break
  sleep 0.05
done
if [ ! -f "$work/done" ]; then
  echo "vokrun did not finish on the terminal"
  exit 1
fi
pane=$(tmux -L "$sock" capture-pane -p)
failed=0
if ! grep -q "^VOKRUN Error : Invalid Switch: x$" <<<"$pane"; then
  echo "the last screen was not printed after exit:"; echo "$pane"; failed=1
fi
if ! grep -q "^VOKRUN  xBase p-code runtime  1.0$" <<<"$pane"; then
  echo "the banner is missing from the last screen:"; echo "$pane"; failed=1
fi
if ! grep -q "status=1" "$work/status"; then   # an invalid switch is a failed start
  echo "exit: $(cat "$work/status")"; failed=1
fi
for flag in icanon echo isig icrnl ixon opost; do
  if ! grep -qw -- "$flag" "$work/stty" || grep -qw -- "-$flag" "$work/stty"; then
    echo "terminal not restored: $flag is off"; failed=1
  fi
done
exit $failed
