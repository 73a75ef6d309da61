#!/usr/bin/env bash
# Every switch of format/set_switches.def, set by its SET command and read back through
# SET(): OFF then ON, by the switch's name and by each further name SET() knows it under.
# The program is written from the list, so a new switch row is checked with no more work.
#
#   set_switches.sh VOKRUN VOK ROOT
set -u
vokrun=$1
vok=$2
root=$3
def="$root/format/set_switches.def"
work=$(mktemp -d "${TMPDIR:-/tmp}/vok-setsw.XXXXXX")
trap 'rm -rf "$work"' EXIT
export VOK_CONSOLE=headless VOK_CLOCK=virtual
cd "$work" || exit 1

# "NAME ID" for every switch row, then "ALIAS ID" for each further name of a switch.
rows=$(sed -nE 's/^VOK_SET_SWITCH\(([A-Z_0-9]+), *[0-9]+, *[^,]+, *"([A-Z]+)"\).*/\2 \1/p' "$def")
ids=" $(awk '{print $2}' <<<"$rows" | tr '\n' ' ')"
aliases=$(sed -nE 's/^VOK_SET_ALIAS\("([A-Z]+)", *([A-Z_0-9]+)\).*/\1 \2/p' "$def" |
  while read -r name id; do case $ids in *" $id "*) echo "$name $id" ;; esac; done)
[ -n "$rows" ] || { echo "no switch rows read from $def"; exit 1; }

# The results are gathered and shown at the end, after SET CONSOLE is back on.
{
  echo 'r := ""'
  while read -r name _; do
    echo "SET $name OFF"
    echo "r := r + \"$name \" + SET(\"$name\")"
    echo "SET $name ON"
    echo "r := r + \" \" + SET(\"$name\") + CHR(13) + CHR(10)"
  done <<<"$rows"$'\n'"$aliases"
  echo 'SET PRINTER OFF'
  echo 'SET ALTERNATE OFF'
  echo '?? r'
} >switches.prg
expected=$(while read -r name _; do echo "$name OFF ON"; done <<<"$rows"$'\n'"$aliases")

"$vok" switches.prg >compile.txt 2>&1 || { cat compile.txt; exit 1; }
"$vokrun" -q switches </dev/null >run.txt 2>&1 || { echo "run failed"; cat run.txt; exit 1; }
got=$(tr -d '\r' <run.txt | sed '/^$/d')
if [ "$got" != "$expected" ]; then
  echo "SET() after each switch's SET command:"
  diff <(echo "$expected") <(echo "$got")
  exit 1
fi
