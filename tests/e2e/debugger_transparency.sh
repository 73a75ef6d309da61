#!/usr/bin/env bash
# Every end-to-end .prg case run again under the debugger (vokrun -d, {F5} typed first):
# the output and the exit status must be those of the plain run. The debugger's own cases
# (tests/e2e/debugger) are left out: they type keys to it.
#
#   debugger_transparency.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
here=$(cd "$(dirname "$0")" && pwd)
export VOK_E2E_DEBUG=1
export VOKRUN_CASE_RUNNER="$here/run_case.sh"
log=$(mktemp "${TMPDIR:-/tmp}/vok-e2e-debug.XXXXXX")
trap 'rm -f "$log"' EXIT
run_one() {
  local out
  if ! out=$(bash "$VOKRUN_CASE_RUNNER" "$1" "$2" "$3" 2>&1); then
    printf '=== %s\n%s\n' "$1" "$out"
  fi
}
export -f run_one
find "$here" -mindepth 2 -maxdepth 2 -name '*.prg' -not -path "$here/debugger/*" | sort |
  xargs -P 4 -I{} bash -c 'run_one "$@"' _ {} "$vokrun" "$vok" > "$log"
if [ -s "$log" ]; then
  cat "$log"
  echo "cases that differ under the debugger: $(grep -c '^=== ' "$log")"
  exit 1
fi
echo "all cases run the same under the debugger"
