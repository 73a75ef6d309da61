#!/usr/bin/env bash
# The one line that ends `make test`: the tests of both builds added up.
#
#   summary.sh LOG...
#
# Each LOG is the output of one build's test run; ctest ends it with "... M tests failed
# out of T". A log without that line is a build that did not get to its tests: it counts as
# one failure and is named. Exits 1 when anything failed.
set -u
passed=0 failed=0 missing=""
for log in "$@"; do
  line=$(grep -E "tests? failed out of [0-9]+" "$log" 2>/dev/null | tail -n 1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    missing+=" $(basename "$log" .log)"
    continue
  fi
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + t - f))
  failed=$((failed + f))
done
echo "$passed passed, $failed failed${missing:+ (no test run:$missing)}"
[ "$failed" -eq 0 ]
