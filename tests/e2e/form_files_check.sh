#!/usr/bin/env bash
# Unusable label and report form files end LABEL FORM and REPORT FORM with error 4 and a
# text that names the file and what is wrong, never with output made up or a hang.
#
#   form_files_check.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(dirname "$0")/../lib.sh"
need_compiler
make_work forms
headless
cp "$here/db/forms.files/"* .
# kind, form, the error text expected
cases=(
  "L|nosuch|form file not found: nosuch.lbl"
  "R|nosuch.frm|form file not found: nosuch.frm"
  "L|badsign|not a form file of its kind: badsign.lbl"
  "R|addr.lbl|not a form file of its kind: addr.lbl"
  "L|badnum|form line without a number: badnum.lbl: L|3|x|0|0|0|1"
  "L|badline|unknown form line: badline.lbl: Q|NAME"
  "R|nocols|report form without columns: nocols.frm"
)
fail=0
for c in "${cases[@]}"; do
  IFS='|' read -r kind form _ <<<"$c"
  expected=${c#*|*|}
  command=$([ "$kind" = L ] && echo LABEL || echo REPORT)
  {
    echo 'LOCAL aN := {"NAME"}, aT := {"C"}, aL := {6}, aD := {0}'
    echo 'CREATE src FIELDS aN, aT, aL, aD'
    echo 'USE src'
    echo 'APPEND BLANK'
    echo "$command FORM $form"
    echo '? "not reached"'
  } > badform.prg
  "$vok" badform.prg >/dev/null || { echo "badform.prg does not compile"; exit 1; }
  out=$(timeout 20 "$vokrun" -q badform </dev/null 2>&1)
  status=$?
  # The error screen wraps long lines: compared without white space.
  flat=$(tr -d ' \n' <<<"$out")
  want=$(tr -d ' \n' <<<"invalid parameter type: $expected")
  if [ "$status" -ne 4 ] || [[ "$flat" != *"$want"* ]] || [[ "$flat" == *notreached* ]]; then
    echo "FAIL $kind $form: status $status"
    echo "$out" | tr -s '\n' | tail -4
    fail=1
  fi
done
exit $fail
