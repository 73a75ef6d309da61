#!/usr/bin/env bash
# A program appends (APPEND BLANK, REPLACE of a number, an indexed name and a memo text,
# COMMIT) until a write fails: it stops with error 20, and the table ends at its counted
# records and their end mark, with no part of the record that failed after them; every
# record holds its memo text, and the index holds exactly the counted records (or, when
# a page of the change had reached the file, is refused until REINDEX mends it). Shared
# and exclusive, against a file-size limit (RLIMIT_FSIZE, with SIGXFSZ left at its
# default: vokrun ignores it itself and takes the refused write for a full disk) and
# against a full 200 KB tmpfs when one can be mounted
# (root only: skipped with a message otherwise). Skipped (77) without python3-dbfread.
#
#   full_disk.sh VOKRUN VOK
set -u
vokrun=$1
vok=$2
. "$(dirname "$0")/../lib.sh"
need_python dbfread
make_work full-disk
headless
cp "$here/full_disk.prg" .
"$vok" full_disk.prg >/dev/null || exit 1
status=0

# Runs the appending program (mode $3) in directory $1 after the shell command $2 (a
# limit), then checks what it left.
fill_and_check() {
  local dir=$1 limit=$2 mode=$3 what=$4
  rm -f "$dir/NUMBERS.DBF" "$dir/NUMBERS.DBT" "$dir/NUMBERSN.VTX"
  cp full_disk.vok "$dir/"
  (cd "$dir" && eval "$limit" && "$vokrun" -q full_disk -p "$mode" >"$work/out.txt" 2>&1)
  local rc=$?
  if [ "$rc" != 20 ] || ! grep -q "write error" out.txt; then
    echo "$what: expected error 20 (write error), got status $rc:"; cat out.txt
    status=1
    return
  fi
  "$py" -W ignore "$here/full_disk_check.py" "$dir/NUMBERS.DBF" || { echo "$what"; status=1; return; }
  local got
  got=$(cd "$dir" && "$vokrun" -q full_disk -p check 2>&1 | tr -d '\r' | sed '/^$/d' | head -1)
  case "$got" in
    "bad 0 records "*) echo "$what: $got";;
    *R0084*)
      # The index could not be set back exactly (a page of the change had reached the
      # file): it is refused, and REINDEX mends it.
      got=$(cd "$dir" && "$vokrun" -q full_disk -p rebuild 2>&1 | tr -d '\r' | sed '/^$/d' | head -1)
      case "$got" in
        "bad 0 records "*) echo "$what: index refused, after REINDEX: $got";;
        *) echo "$what: after REINDEX the table reads back as: $got"; status=1;;
      esac;;
    *) echo "$what: the table reads back as: $got"; status=1;;
  esac
}

mkdir limit
for mode in E S; do
  fill_and_check limit "ulimit -f 100" "$mode" "file-size limit, $mode"
done

if small_disk disk 200k; then
  for mode in E S; do
    fill_and_check disk : "$mode" "full tmpfs, $mode"
  done
fi
exit $status
