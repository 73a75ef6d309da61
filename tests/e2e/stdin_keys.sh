#!/usr/bin/env bash
# A headless run without a key script reads its keys from standard input through the key
# decoder; when standard input ends, a program still waiting ends with error 95. A key wait
# sleeps in the kernel: two seconds of INKEY and WAIT cost next to no processor time.
#
#   stdin_keys.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(dirname "$0")/../lib.sh"
need_compiler
make_work stdin
printf '%s\n' 'DO WHILE .T.' '   ? INKEY(0)' 'ENDDO' > echo.prg
# (When a slow start lets the key come within the INKEY, the WAIT is left out.)
printf '%s\n' 'IF INKEY(1) == 0' '   WAIT "" TO v' 'ENDIF' '? "waited"' > idle.prg
for p in echo idle; do
  "$vok" $p.prg > compile.log 2>&1 || { echo "compiling $p failed:"; cat compile.log; exit 1; }
done
headless
failed=0
printf 'a\033[A\033OP\303\247\033x\n' | "$vokrun" -q echo > out.txt 2>&1
status=$?
got=$(tr -d '\r' < out.txt | grep -E '^ +-?[0-9]' | tr -s ' ' | tr '\n' '|')
want=' 97.00| 5.00| 28.00| 135.00| 301.00| 13.00|'
[ "$got" = "$want" ] || { echo "keys from standard input: got \"$got\", expected \"$want\""; failed=1; }
[ "$status" = 95 ] || { echo "the end of standard input: exit status $status, expected 95"; failed=1; }
grep -q "ERROR R0095: interrupted" out.txt || { echo "no error 95 at the end of standard input:"; cat out.txt; failed=1; }

# The real clock: the wait must sleep. The WAIT reads a key that comes after the INKEY's second.
unset VOK_CLOCK
TIMEFORMAT='%U %S'
{ time (sleep 1.5; printf 'k') | "$vokrun" -q idle > idle.txt 2>&1; } 2> cpu.txt
grep -q "waited" idle.txt || { echo "the idle program did not finish:"; cat idle.txt; failed=1; }
read -r user sys < cpu.txt
# A wait that spun would cost about the whole two seconds; a loaded machine running the
# sanitizer build spends a few tenths on start-up alone.
if ! awk -v u="$user" -v s="$sys" 'BEGIN { exit !(u + s < 1.0) }'; then
  echo "two seconds of key waits took ${user}s user and ${sys}s system time"; failed=1
fi
exit $failed
