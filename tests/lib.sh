# The common start of the shell tests, sourced by each after it has taken its arguments
# (vokrun, and vok where it has one). It sets $here, the folder of the test script, and
# defines:
#   need_compiler   skips the test (77) when the compiler is not built ($vok empty)
#   need_tmux       skips the test (77) when tmux is not installed
#   need_python MODULE...  sets $py to Debian's own Python (where python3-dbf and
#                   python3-dbfread install) and skips the test (77) when it lacks a module
#   make_work NAME  makes the test's temporary folder $work (vok-NAME.XXXXXX) and enters it;
#                   it goes when the test ends, after the test's own on_exit if it has one
#   headless [real] runs vokrun headless with no screen dump, key script, search path or
#                   memory size from outside, on the virtual clock (with "real": the real
#                   clock, whatever VOK_CLOCK the test was started with)
#   small_disk NAME SIZE  mounts a tmpfs of SIZE (200k ...) on $work/NAME, unmounted when
#                   the test ends; false, with a message, where none can be mounted (root only)
#   wait_file NAME  waits until the file NAME exists (at most 30 seconds): a program run in the
#                   background says so when it has got under way
here=$(cd "$(dirname "$0")" && pwd)

need_compiler() {
  [ -n "${vok:-}" ] || { echo "skipped: the compiler is not built"; exit 77; }
}

need_tmux() {
  command -v tmux >/dev/null 2>&1 || { echo "skipped: no tmux"; exit 77; }
}

need_python() {
  py=/usr/bin/python3
  local m
  for m in "$@"; do
    "$py" -c "import $m" 2>/dev/null || { echo "skipped: $py has no module $m"; exit 77; }
  done
}

small_disks=()

end_work() {
  if declare -F on_exit >/dev/null; then on_exit; fi
  local d
  for d in "${small_disks[@]}"; do umount "$d"; done
  rm -rf "$work"
}

wait_file() {
  for _ in $(seq 300); do
    [ -f "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/vok-$1.XXXXXX")
  trap end_work EXIT
  cd "$work" || exit 1
}

headless() {
  export VOK_CONSOLE=headless VOK_CLOCK=virtual
  [ "${1:-}" = real ] && unset VOK_CLOCK
  unset VOK_SCREEN VOK_SCREEN_ATTRS VOK_KEYS VOKPATH VOKMEMORY
}

small_disk() {
  mkdir -p "$work/$1"
  if [ "$(id -u)" = 0 ] && mount -t tmpfs -o "size=$2" tmpfs "$work/$1" 2>/dev/null; then
    small_disks+=("$work/$1")
    return 0
  fi
  echo "skipped: a $2 tmpfs cannot be mounted here (it needs root)"
  return 1
}
