# The common start of the shell tests, sourced by each after it has taken its arguments
# (vokrun, and vok where it has one). It sets $here, the folder of the test script, and
# defines:
#   need_compiler   skips the test (77) when the compiler is not built ($vok empty)
#   need_tmux       skips the test (77) when tmux is not installed
#   make_work NAME  makes the test's temporary folder $work (vok-NAME.XXXXXX) and enters it;
#                   it goes when the test ends, after the test's own on_exit if it has one
#   headless [real] runs vokrun headless with no screen dump, key script, search path or
#                   memory size from outside, on the virtual clock (with "real": the real
#                   clock, whatever VOK_CLOCK the test was started with)
here=$(cd "$(dirname "$0")" && pwd)

need_compiler() {
  [ -n "${vok:-}" ] || { echo "skipped: the compiler is not built"; exit 77; }
}

need_tmux() {
  command -v tmux >/dev/null 2>&1 || { echo "skipped: no tmux"; exit 77; }
}

end_work() {
  if declare -F on_exit >/dev/null; then on_exit; fi
  rm -rf "$work"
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
