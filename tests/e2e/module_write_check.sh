#!/usr/bin/env bash
# A compile that cannot finish writing its module (here: the file size limit, as on a full
# disk) fails and leaves the module that was there, whole, and no work file beside it.
#
#   module_write_check.sh VOKRUN VOK
source "$(dirname "$0")/../lib.sh"
vokrun=$1
vok=$2
make_work modwrite
headless

printf '? "old"\n' > prog.prg
"$vok" prog.prg > /dev/null || { echo "the first compile failed"; exit 1; }
cp prog.vok good.vok
# A program whose module is larger than the limit.
{ for i in $(seq 1 400); do printf '? "line %d of a program larger than the limit"\n' "$i"; done; } > prog.prg
( trap '' XFSZ; ulimit -f 2; "$vok" prog.prg > compile.txt 2>&1 )
status=$?
failed=0
[ $status -ne 0 ] || { echo "the compile that could not write its module exited 0"; failed=1; }
cmp -s prog.vok good.vok || { echo "the module that was there was changed"; failed=1; }
ls | grep -q '\$\$\$' && { echo "a work file was left: $(ls)"; failed=1; }
[ "$("$vokrun" -q prog < /dev/null | tr -d '\r' | grep -a -c old)" = 1 ] || { echo "the old module does not run"; failed=1; }
# Without the limit the new module takes its place.
"$vok" prog.prg > /dev/null || { echo "the compile without the limit failed"; failed=1; }
"$vokrun" -q prog < /dev/null | tr -d '\r' | grep -a -q 'line 400 of' || { echo "the new module did not take its place"; failed=1; }
ls | grep -q '\$\$\$' && { echo "a work file was left after a good compile"; failed=1; }
exit $failed
