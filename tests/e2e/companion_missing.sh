#!/usr/bin/env bash
# A companion module that lacks a procedure the runtime calls: a missing USEREXIT is
# reported when the program ends, as a missing KLR_SORT is when SORT runs, each with
# "procedure/function not found" and the name, and exit status 49.
#
#   companion_missing.sh VOKRUN VOK
#
# The runtime takes the companion module from beside its own executable, so each run uses a
# copy of vokrun with a companion module compiled without the one procedure.
set -u
vokrun=$1
vok=${2:-}
. "$(dirname "$0")/../lib.sh"
need_compiler
make_work companion
src="$here/../../companion/vokrun.prg"
printf '%s\n' 'LOCAL aN := {"NAME"}, aT := {"C"}, aL := {8}, aD := {0}' \
  'CREATE t FIELDS aN, aT, aL, aD' 'USE t' 'APPEND BLANK' '? "ran"' \
  'IF PCOUNT() > 0' '   SORT ON NAME TO s' '   ? "sorted"' 'ENDIF' > prog.prg
"$vok" prog.prg > compile.log 2>&1 || { echo "compiling failed:"; cat compile.log; exit 1; }
headless
failed=0
# check NAME SORT-ARGUMENTS: the companion module without procedure NAME.
check() {
  local name=$1
  shift
  rm -rf "run-$name" && mkdir "run-$name" && cp "$vokrun" "run-$name/vokrun" && cp prog.vok "run-$name/"
  # The procedure is renamed, so that it is no longer found by its name.
  sed "s/^\(PROCEDURE\|FUNCTION\) $name\b/\1 X$name/" "$src" > "run-$name/vokrun.prg"
  (cd "run-$name" && "$vok" vokrun.prg > compile.log 2>&1) || { echo "$name: compiling the companion failed"; failed=1; return; }
  (cd "run-$name" && ./vokrun -q prog "$@" < /dev/null > out.txt 2>&1)
  local status=$?
  local got
  got=$(tr -d '\r' < "run-$name/out.txt")
  if [ "$status" -ne 49 ]; then echo "$name: exit status $status, not 49"; failed=1; fi
  case "$got" in
    *"procedure/function not found : $name"*) ;;
    *) echo "$name: no report of the missing procedure:"; echo "$got"; failed=1 ;;
  esac
  case "$got" in
    *ran*) ;;
    *) echo "$name: the program did not run:"; echo "$got"; failed=1 ;;
  esac
}
check USEREXIT
check KLR_SORT -p sort
exit $failed
