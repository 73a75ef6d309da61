#!/usr/bin/env bash
# The last line of `make test` (tests/summary.sh) over logs as ctest writes them: skipped
# tests are counted as skipped, not as passed, and a build without a test run is a failure.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vok-summary.XXXXXX")
trap 'rm -rf "$work"' EXIT

cat > "$work/release.log" <<'LOG'
2/3 Test #2: b ................................***Skipped   0.01 sec
3/3 Test #3: c ................................***Failed    0.01 sec

67% tests passed, 1 tests failed out of 3

The following tests did not run:
	  2 - b (Skipped)

The following tests FAILED:
	  3 - c (Failed)
LOG
cat > "$work/asan.log" <<'LOG'
100% tests passed, 0 tests failed out of 5

The following tests did not run:
	  4 - terminal/keys (Skipped)
	 15 - dbf/interop (Skipped)
LOG
cat > "$work/clean.log" <<'LOG'
100% tests passed, 0 tests failed out of 7
LOG
echo "build failed" > "$work/broken.log"

failed=0
check() {  # WANT_LINE WANT_STATUS LOG...
  local want=$1 want_status=$2
  shift 2
  local got status
  got=$(bash "$here/summary.sh" "$@")
  status=$?
  if [ "$got" != "$want" ] || [ "$status" != "$want_status" ]; then
    echo "summary.sh $*: got \"$got\" (status $status), expected \"$want\" (status $want_status)"
    failed=1
  fi
}
check "4 passed, 1 failed, 3 skipped" 1 "$work/release.log" "$work/asan.log"
check "3 passed, 0 failed, 2 skipped" 0 "$work/asan.log"
check "7 passed, 0 failed, 0 skipped" 0 "$work/clean.log"
check "7 passed, 1 failed, 0 skipped (no test run: broken)" 1 "$work/clean.log" "$work/broken.log"
exit $failed
