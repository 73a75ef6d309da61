#!/usr/bin/env bash
# Kills at named moments (a program runs `kill -9 $PPID` through RUN), each followed by the
# program that looks at what it left:
# - a key replaced and the record written by the move to the next one, the index pages
#   still in memory: every use of the indexes is refused (error 84) until REINDEX mends
#   them, also when the area is opened with ORDER 2;
# - a memo rewritten (exclusive and shared) and not committed: the record keeps its
#   version and its committed 1,000-byte text;
# - INDEX ON over an existing index, killed at the first evaluation of its key (the old file
#   is still whole) and while it builds (refused until REINDEX mends it from its key text);
# - ZAP with the indexes closed: the indexes name records the table no longer has; they
#   open, a walk meets that with error 47, and REINDEX mends them.
#
#   kill_moments.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
make_work vtx-moments
headless
cp "$here/kill_moments.prg" .
"$vok" kill_moments.prg >/dev/null || exit 1
status=0
step() {
  local want=$1
  shift
  local got
  got=$("$vokrun" -q kill_moments -p "$@" 2>&1 | tr -d '\r' | sed '/^$/d' | head -1 | sed 's/^\*\* ERROR \(R[0-9]*\).*/\1/')
  if [ "$got" != "$want" ]; then
    echo "$*: expected '$want', got '$got'"
    status=1
  fi
}
clean="1 1000 clean clean"
step "" fill
step "" key
step R0084 check
step "$clean" order
step "" key
step R0084 check
step "$clean" rebuild
step "" memo E
step "$clean" check
step "" memo S
step "$clean" check
step "" index 1
step "$clean" check
step "" index 100
step R0084 check
step "$clean" rebuild
step "" zap
step R0047 check
step "1 0 clean clean" rebuild
exit $status
