# The shared set-up of the tests that run vokrun on a real (pseudo) terminal through tmux.
# Sourced with the test's name, after vokrun and vok are set: it skips the test without the
# compiler or tmux, makes a work directory and enters it (both it and the tmux server go
# when the test ends), and defines:
#   tty_start W H PROG   runs "vokrun -q PROG" in a W x H pane, with no headless settings
#   wait_for PATTERN     waits up to ten seconds for the pane to show PATTERN
#   wait_file FILE       waits up to five seconds for the program to write FILE
#   send KEYS...         types keys into the pane
#   fail MESSAGE         prints the message and the pane, and ends the test as failed
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
need_compiler
need_tmux
sock="vok-$1-$$"
on_exit() { tmux -L "$sock" kill-server >/dev/null 2>&1; }
make_work "$1"
tty_start() {
  unset VOK_CONSOLE VOK_SCREEN VOK_KEYS VOK_CLOCK
  tmux -L "$sock" -f /dev/null new-session -d -x "$1" -y "$2" "cd '$work' && '$vokrun' -q $3; sleep 60"
}
wait_for() {
  for _ in $(seq 1 200); do
    tmux -L "$sock" capture-pane -p | grep -q "$1" && return 0
    sleep 0.05
  done
  return 1
}
wait_file() {
  for _ in $(seq 1 100); do
    [ -f "$1" ] && return 0
    sleep 0.05
  done
  return 1
}
send() { tmux -L "$sock" send-keys "$@"; }
fail() { echo "$1:"; tmux -L "$sock" capture-pane -p; exit 1; }
