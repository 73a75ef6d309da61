#!/usr/bin/env bash
# An array where a table command wants a value (a field's new value, a sum, a key, a
# condition; an array variable or a function's array result) ends the program with one
# error screen that names the array, as a built-in given an array does: never an error
# raised again while its screen is made, until the stack runs out.
#
#   array_operand_check.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(dirname "$0")/../lib.sh"
need_compiler
make_work array-operand
headless
# statement | exit status | error line expected
cases=(
  "REPLACE AMT WITH arr|8|** ERROR R0008: type conflict: ARR"
  "REPLACE NAME WITH arr|8|** ERROR R0008: type conflict: ARR"
  "REPLACE AMT WITH f()|8|** ERROR R0008: type conflict: __KLRTMPARR1"
  "SUM arr TO x|4|** ERROR R0004: invalid parameter type"
  "SUM f() TO x|4|** ERROR R0004: invalid parameter type"
  "AVERAGE arr TO x|4|** ERROR R0004: invalid parameter type"
  "INDEX ON arr TO ix|40|** ERROR R0040: invalid index key type: must be character: IX"
  "INDEX ON f() TO ix|40|** ERROR R0040: invalid index key type: must be character: IX"
  "LOCATE FOR arr|28|** ERROR R0028: invalid parameter type: <VAR> : '? LOG'"
  "COUNT FOR arr TO x|28|** ERROR R0028: invalid parameter type: <VAR> : '? LOG'"
  "x := STR(arr)|4|** ERROR R0004: invalid parameter type: ARR"
)
fail=0
for c in "${cases[@]}"; do
  IFS='|' read -r statement want_status want_line <<<"$c"
  rm -f tb.* ix.*
  {
    echo 'LOCAL aN := {"AMT", "NAME"}, aT := {"N", "C"}, aL := {5, 8}, aD := {0, 0}'
    echo 'PRIVATE arr := {1, 2}, x'
    echo 'CREATE tb FIELDS aN, aT, aL, aD'
    echo 'USE tb'
    echo 'APPEND BLANK'
    echo 'APPEND BLANK'
    echo 'GO TOP'
    echo "$statement"
    echo '? "not reached"'
    echo 'FUNCTION f'
    echo 'RETURN {1, 2}'
  } > arr.prg
  "$vok" arr.prg >/dev/null || { echo "arr.prg does not compile: $statement"; exit 1; }
  timeout 20 "$vokrun" -q arr </dev/null >arr.txt 2>&1
  status=$?
  out=$(tr -d '\r' <arr.txt)
  screens=$(grep -c '\*\* ERROR' <<<"$out")
  if [ "$status" -ne "$want_status" ] || [ "$screens" -ne 1 ] || ! grep -qxF -- "$want_line" <<<"$out"; then
    echo "FAIL $statement: status $status, $screens error screens"
    grep -v '^$' <<<"$out" | tail -4
    fail=1
  fi
done
exit $fail
