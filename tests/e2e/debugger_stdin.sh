#!/usr/bin/env bash
# The debugger driven from standard input (a headless run without a key script): once the
# keys are read and standard input has ended, the key source stays quiet and the per-line
# check lets long stretches of lines go by unchecked. Each case runs a program under -d
# with the debugger's keys on standard input and checks the line where the run stopped for
# good (the debugger, finding no more keys, ends it with error 95) and what was shown before:
# a step over a busy procedure, a breakpoint and the To-Line mark set in one, a watch point,
# and an Alt+D that the program stuffs into its type-ahead buffer, first or behind a key.
#
#   debugger_stdin.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(dirname "$0")/../lib.sh"
need_compiler
make_work debug-stdin
headless

# A procedure that runs many lines between the caller's.
cat > steps.prg <<'PRG'
x := 1
DO Busy
? "after", x
RETURN

PROCEDURE Busy
FOR i := 1 TO 1000
   x := x + 1
NEXT
? "busy done"
RETURN
PRG
# A loop that shows each pass: a watch point stops it before the pass that made it true is shown.
cat > watch.prg <<'PRG'
x := 1
FOR i := 1 TO 1000
   x := x + 1
   ? i
NEXT
PRG
# Programs that stuff Alt+D (key code 288) after many lines, alone or behind a key (the
# stuffing drops what standard input still held: one Go reaches it).
cat > stuffs.prg <<'PRG'
FOR i := 1 TO 1000
NEXT
? "stuffing"
KEYBOARD 288
? "taken here"
PRG
cat > behind.prg <<'PRG'
FOR i := 1 TO 1000
NEXT
KEYBOARD "k", 288
? "behind a key"
? CHR(INKEY())
? "then taken"
PRG
for p in steps watch stuffs behind; do
  "$vok" $p.prg > compile.log 2>&1 || { echo "compiling $p failed:"; cat compile.log; exit 1; }
done

esc=$'\033'
f5="$esc[15~" f7="$esc[18~" f9="$esc[20~" f10="$esc[21~" down="$esc[B" up="$esc[A" cr=$'\r'
nine_down="$down$down$down$down$down$down$down$down$down"

failed=0
# check NAME PROGRAM KEYS EXPECTED: EXPECTED is the run's non-blank output lines joined
# with "|"; the exit status must be 95 (the keys ran out at a stop).
check() {
  local name=$1 prog=$2 keys=$3 want=$4 got status
  printf '%s' "$keys" | "$vokrun" -q -d "$prog" > out.txt 2>&1
  status=$?
  got=$(tr -d '\r' < out.txt | grep -v '^ *$' | grep -v '\.PRG interrupted' | sed 's/^ *//; s/ *$//' | tr '\n' '|')
  if [ "$got" != "$want" ]; then
    echo "$name: got \"$got\""
    echo "$name: expected \"$want\""
    failed=1
  fi
  [ "$status" = 95 ] || { echo "$name: exit status $status, expected 95"; failed=1; }
}
stop="** ERROR R0095: interrupted"
check "single step over a busy procedure" steps "$f10$f10" \
  "busy done|$stop|line(3), proc STEPS|"
check "breakpoint after the busy loop" steps "$nine_down$f9$f5" \
  "$stop|line(10), proc BUSY|"
check "To Line after the busy loop" steps "$nine_down$f7" \
  "$stop|line(10), proc BUSY|"
check "watch point that turns true in the loop" watch "$f10${esc}r$up${cr}x > 450$cr$f5" \
  "$(seq -s '|' -f '%g.00' 1 449)|$stop|line(4), proc WATCH|"
check "Alt+D stuffed into the type-ahead buffer" stuffs "$f5" \
  "stuffing|$stop|line(5), proc STUFFS|"
check "Alt+D behind another key" behind "$f5" \
  "behind a key|k|$stop|line(6), proc BEHIND|"
exit $failed
