#!/usr/bin/env bash
# Calls every name of the routine name table from program text and checks that no call can
# crash the runtime: each call ends with a result or a run-time error of the system, never
# with a signal, a sanitizer report or a hang.
#
#   routine_calls_check.sh VOKRUN VOK
#
# The names are read from runtime/core/routines.def (every row: routines, further names,
# the marker and the unreached entry), so a new row is called too. For each name one program
# is made with these calls, each with 0 to 4 arguments of every kind (number, text, date,
# logical, array, code block, NIL, by reference):
#   DO NAME [WITH args]       the call by name through the DO command
#   DO &m [WITH args]         the same name given as the text of a macro
#   x := NAME(args)           only for the routines a program calls as functions (those
#                             that read a descriptor or their operands); the routines read as
#                             the p-code of a command arranges them are left out of this form
# A run-time error ends a program, so each call has a number: the program is started with
# the number of the call to begin at, prints "#k" before call k, and after an error it is
# started again behind the call that ended it. A line that does not compile is dropped from
# the program (the compiler's refusal is an answer too). Names are worked on four at a time.
set -u
vokrun=$1
vok=${2:-}
. "$(dirname "$0")/../lib.sh"
need_compiler
table="$here/../../runtime/core/routines.def"
[ -f "$table" ] || { echo "no routine table at $table"; exit 1; }

make_work routine-calls
headless

# NAME ARGS per line ("-" for the rows that have no ARGS column).
sed -n -e 's/^VOK_ROUTINE([A-Za-z0-9_]*, "\([^"]*\)", \([A-Z]*\),.*/\1 \2/p' \
       -e 's/^VOK_ALIAS(\([A-Za-z0-9_]*\), "\([^"]*\)").*/\2 alias:\1/p' \
       -e 's/^VOK_MARKER("\([^"]*\)").*/\1 -/p' \
       -e 's/^VOK_UNREACHED("\([^"]*\)").*/\1 -/p' "$table" > rows.txt
# A further name reads as its routine's row does.
awk 'NR == FNR { if ($2 !~ /^alias:/) { args[$1] = $2; id[$1] = $1 } next }
     { if ($2 ~ /^alias:/) { a = substr($2, 7); print $1, (a in args ? args[a] : "CALLER") } else print }' \
    <(sed -n 's/^VOK_ROUTINE(\([A-Za-z0-9_]*\), "[^"]*", \([A-Z]*\),.*/\1 \2/p' "$table") rows.txt > names.txt
count=$(wc -l < names.txt)
[ "$count" -gt 500 ] || { echo "only $count names read from $table"; exit 1; }

arg_lists=('' '1' '"a"' 'd' '.T.' 'arr' 'blk' 'NIL' '@v' '"a", 2' '1, "b", .F.' 'arr, blk, NIL, @v'
           '1, 2, 3, 4')

# Writes NAME.prg for one name.
make_program() {
  local name=$1 kind=$2 k=0 a
  {
    echo 'PARAMETERS cFrom'
    echo 'PRIVATE nFrom, v, d, arr, blk, m, x'
    echo 'nFrom := VAL(cFrom)'
    echo 'd := CTOD("01/02/03")'
    echo 'arr := {1, "two"}'
    echo 'blk := {|| 1}'
    echo "m := \"$name\""
    for a in "${arg_lists[@]}"; do
      k=$((k + 1)); echo "IF nFrom <= $k; ? \"#$k\"; v := \"v\"; DO $name${a:+ WITH $a}; ENDIF"
    done
    for a in '' '"a", 2'; do
      k=$((k + 1)); echo "IF nFrom <= $k; ? \"#$k\"; v := \"v\"; DO &m${a:+ WITH $a}; ENDIF"
    done
    if [ "$kind" = ARGDESC ] || [ "$kind" = OPERANDS ]; then
      for a in "${arg_lists[@]}"; do
        k=$((k + 1)); echo "IF nFrom <= $k; ? \"#$k\"; v := \"v\"; x := $name($a); ENDIF"
      done
    fi
    echo '? "#end"'
  } > "$name.prg"
}

# Compiles NAME.prg, dropping the lines the compiler refuses; false when it never compiles.
compile_program() {
  local name=$1 tries line
  for tries in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30; do
    if "$vok" "$name.prg" > "$name.compile" 2>&1 && [ -f "$name.vok" ]; then return 0; fi
    line=$(grep -o "$name.prg(\?[0-9][0-9]*" "$name.compile" | head -1 | grep -o '[0-9][0-9]*$')
    [ -n "$line" ] || return 1
    sed -i "${line}s/.*/* dropped/" "$name.prg"
  done
  return 1
}

# Runs every call of one name; prints a line for each call that crashed.
check_name() {
  local name=$1 kind=$2 from=1 last rc
  mkdir -p "n_$name" && cd "n_$name" || return
  make_program "$name" "$kind"
  if ! compile_program "$name"; then
    echo "$name: does not compile: $(head -3 "$name.compile" | tr '\n' ' ')"
    return
  fi
  while :; do
    timeout 20 "$vokrun" -q "$name" -p "$from" > out.txt 2> err.txt < /dev/null
    rc=$?
    last=$(grep -o '#[0-9end]*' out.txt | tail -1)
    if [ $rc -ge 124 ] || grep -q 'Sanitizer\|runtime error' err.txt; then
      echo "$name: call ${last:-?} ended with status $rc: $(grep -m1 'ERROR\|runtime error' err.txt)"
    fi
    case $last in
      '#end' | '') break ;;
    esac
    from=$(( ${last#\#} + 1 ))
  done
}
export -f make_program compile_program check_name
export vok vokrun
arg_lists_text=$(printf '%s\n' "${arg_lists[@]}")
export arg_lists_text

# arg_lists is an array: hand it over as lines.
worker() {
  mapfile -t arg_lists <<< "$arg_lists_text"
  check_name "$1" "$2"
}
export -f worker

xargs -P 4 -L 1 bash -c 'cd "'"$work"'" && worker "$0" "$1"' < names.txt > crashes.txt
if [ -s crashes.txt ]; then
  echo "calls that did not end with a result or an error of the system:"
  cat crashes.txt
  exit 1
fi
echo "$count names called, no crash"
