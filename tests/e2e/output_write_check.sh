#!/usr/bin/env bash
# An output that cannot be written ends the run with a message on standard error and status
# 1: standard output on a full device (a short program, whose text goes out at the end, and
# one of 100,000 lines, whose rows go out as they scroll), and a VOK_SCREEN file that
# cannot be made or written. A closed pipe still ends the run by SIGPIPE, with no message.
#
#   output_write_check.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(dirname "$0")/../lib.sh"
need_compiler
[ -w /dev/full ] || { echo "skipped: no /dev/full"; exit 77; }
make_work outwrite
printf '? "hello"\n' > hello.prg
printf '%s\n' 'LOCAL i' 'FOR i := 1 TO 100000' '   ? i' 'NEXT' > many.prg
for p in hello many; do
  "$vok" $p.prg > compile.log 2>&1 || { echo "compiling $p failed:"; cat compile.log; exit 1; }
done
headless
failed=0
# expect NAME STATUS MESSAGE: the run's status and its standard error (err.txt).
expect() {
  local status
  status=$(cat status.txt)
  if [ "$status" != "$2" ]; then
    echo "$1: exit status $status, not $2"; cat err.txt; failed=1
  fi
  if [ "$(cat err.txt)" != "$3" ]; then
    echo "$1: standard error is not \"$3\":"; cat err.txt; failed=1
  fi
}
"$vokrun" -q hello < /dev/null > /dev/full 2> err.txt; echo $? > status.txt
expect "hello > /dev/full" 1 "vokrun: cannot write the output: No space left on device"
"$vokrun" -q many < /dev/null > /dev/full 2> err.txt; echo $? > status.txt
expect "100,000 lines > /dev/full" 1 "vokrun: cannot write the output: No space left on device"

VOK_SCREEN=missing/screen.txt "$vokrun" -q hello < /dev/null > out.txt 2> err.txt; echo $? > status.txt
expect "VOK_SCREEN in a missing folder" 1 'vokrun: cannot write the screen file "missing/screen.txt": No such file or directory'
[ "$(tr -d '\r' < out.txt)" = "$(printf '\nhello')" ] || { echo "the output went missing with the screen file:"; cat out.txt; failed=1; }
VOK_SCREEN=/dev/full "$vokrun" -q hello < /dev/null > out.txt 2> err.txt; echo $? > status.txt
expect "VOK_SCREEN=/dev/full" 1 'vokrun: cannot write the screen file "/dev/full": No space left on device'

# A reader that stops early: the run ends by SIGPIPE (128 + 13), silently, as before.
( trap - PIPE; "$vokrun" -q many < /dev/null 2> err.txt | head -n 1 > /dev/null; echo "${PIPESTATUS[0]}" > status.txt )
expect "a closed pipe" 141 ""
exit $failed
