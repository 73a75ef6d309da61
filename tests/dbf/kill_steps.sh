#!/usr/bin/env bash
# Every kill moment of an operation on a table with memo texts and two indexes: the
# operation is run once under strace to list its file changes (writes, renames, deletions,
# truncations), then once for each of them, killed (SIGKILL) as it is about to make that
# change. After each kill:
# - the table holds every committed record with its own fields, deletion mark and memo
#   text (PACK: the old table or the packed one; ZAP: the old table or an empty one);
# - each index answers right, or is refused (error 84) and REINDEX mends it;
# - the table COPY TO or SORT was making over an earlier one of 10 records holds every
#   record, or is the earlier one, or is not there: a target cut short never opens as if
#   it were whole.
# The operations: PACK, ZAP, COPY TO, SORT, INDEX ON over an existing index, REINDEX.
#
#   kill_steps.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
command -v strace >/dev/null 2>&1 || { echo "skipped: no strace"; exit 77; }
strace -o /dev/null true 2>/dev/null || { echo "skipped: strace cannot trace here"; exit 77; }
make_work kill-steps
headless
cp "$here/kill_steps.prg" .
"$vok" kill_steps.prg >/dev/null || exit 1
"$vokrun" -q kill_steps -p fill >/dev/null || exit 1
mkdir master
mv ./*.DBF ./*.DBT ./*.VTX master/
calls=write,pwrite64,pwritev,rename,renameat,renameat2,unlink,unlinkat,ftruncate
writes=${VOK_KILL_WRITES:-16}   # VOK_KILL_WRITES=100000 tries every write
status=0

fresh() {
  rm -f ./*.DBF ./*.DBT ./*.VTX
  cp master/* .
}

# The first line a program prints, an error as its number (R0084).
answer() {
  "$vokrun" -q kill_steps -p "$@" 2>&1 </dev/null | tr -d '\r' | sed '/^$/d' | head -1 | sed 's/^\*\* ERROR \(R[0-9]*\).*/\1/'
}

# Looks at what the kill before change $2 of operation $1 left.
check() {
  local op=$1 at=$2 got
  got=$(answer table "$op")
  [ "$got" = ok ] || { echo "$op, killed before $at: table: $got"; status=1; }
  case $op in
    copy | sort)
      local target=stepc
      [ "$op" = sort ] && target=steps2
      got=$(answer target "$target")
      case "$got" in
        ok) ;;
        R0011) absent=$((absent + 1)) ;;
        *) echo "$op, killed before $at: $target: $got"; status=1 ;;
      esac
      ;;
  esac
  got=$(answer order)
  case "$got" in
    ok) ;;
    R0084)
      refused=$((refused + 1))
      got=$(answer rebuild)
      [ "$got" = ok ] || { echo "$op, killed before $at: after REINDEX: $got"; status=1; }
      ;;
    *) echo "$op, killed before $at: indexes: $got"; status=1 ;;
  esac
}

for op in pack zap copy sort index reindex; do
  fresh
  strace -o trace.txt -e trace="$calls" "$vokrun" -q kill_steps -p run "$op" >/dev/null 2>&1
  # Each change as its call's name and its number among the calls of that name: every
  # rename, deletion and truncation, and of the writes the first, the last and others
  # evenly between, at most $writes in all.
  awk -F'(' '/^[a-z0-9_]+\(/ { n[$1]++; print $1, n[$1] }' trace.txt >all.txt
  total=$(wc -l <all.txt)
  w=$(grep -c '^p\?write' all.txt)
  awk -v w="$w" -v keep="$writes" '
    !/^p?write/ { print; next }
    { i++; if (i == 1 || i == w || w <= keep || int((i - 1) * (keep - 1) / (w - 1)) != int((i - 2) * (keep - 1) / (w - 1))) print }
  ' all.txt >changes.txt
  [ "$total" -gt 0 ] || { echo "$op: no file change traced"; status=1; continue; }
  killed=0
  refused=0
  absent=0
  while read -r call nth; do
    fresh
    # The subshell reports the kill to its own error output, not to the test's.
    (
      strace -o /dev/null -e trace="$call" -e inject="$call:error=EIO:signal=KILL:when=$nth" \
        "$vokrun" -q kill_steps -p run "$op" >/dev/null 2>&1 </dev/null
      echo $? >rc.txt
    ) 2>/dev/null
    [ "$(cat rc.txt)" = 137 ] && killed=$((killed + 1))
    check "$op" "$call #$nth"
  done <changes.txt
  echo "$op: $total changes, $(wc -l <changes.txt) tried, $killed kills, $refused indexes refused, $absent targets absent"
  [ "$killed" -gt 0 ] || { echo "$op: no run was killed"; status=1; }
done
exit $status
