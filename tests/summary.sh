#!/usr/bin/env bash
# The one line that ends `make test`: the tests of both builds added up, as
# "N passed, M failed, K skipped".
#
#   summary.sh LOG...
#
# Each LOG is the output of one build's test run; ctest ends it with "... M tests failed
# out of T", and lists the tests that skipped themselves (a tool they need is missing) as
# "NUMBER - NAME (Skipped)" under "The following tests did not run:". T counts those too, so
# they are taken off the passed ones. A log without the closing line is a build that did not
# get to its tests: it counts as one failure and is named. Exits 1 when anything failed.
set -u
passed=0 failed=0 skipped=0 missing=""
for log in "$@"; do
  line=$(grep -E "tests? failed out of [0-9]+" "$log" 2>/dev/null | tail -n 1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    missing+=" $(basename "$log" .log)"
    continue
  fi
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  s=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)[[:space:]]*$' "$log")
  passed=$((passed + t - f - s))
  failed=$((failed + f))
  skipped=$((skipped + s))
done
echo "$passed passed, $failed failed, $skipped skipped${missing:+ (no test run:$missing)}"
[ "$failed" -eq 0 ]
