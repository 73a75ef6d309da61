#!/usr/bin/env bash
# Calls every name of the routine name table from program text and checks that no call can
# crash the runtime: each call ends with a result or a run-time error of the system, never
# with a signal, a sanitizer report or a hang.
#
#   routine_calls_check.sh VOKRUN VOK
#
# The names are read from format/routines.def (every row: routines, further names,
# the marker and the unreached entry), so a new row is called too. For each name one program
# is made with these calls, with 0 to 4 arguments and among them every kind (number, text,
# date, logical, array, code block, NIL, by reference):
#   DO NAME [WITH args]       the call by name through the DO command
#   DO &m [WITH args]         the same name given as the text of a macro
#   x := NAME(args)           the call as a function
# A run-time error ends a program, so each call has a number: the program is started with
# the number of the call to begin at, prints "#k" before call k, and after an error it is
# started again behind the call that ended it. A line that does not compile is dropped from
# the program (the compiler's refusal is an answer too). Names are worked on side by side,
# as many at a time as the machine has processors.
set -u
vokrun=$1
vok=${2:-}
. "$(dirname "$0")/../lib.sh"
need_compiler
table="$here/../../format/routines.def"
[ -f "$table" ] || { echo "no routine table at $table"; exit 1; }

make_work routine-calls
headless

# Every name of the table, once, one a line.
sed -n -e 's/^VOK_ROUTINE([A-Za-z0-9_]*, "\([^"]*\)".*/\1/p' \
       -e 's/^VOK_ALIAS([A-Za-z0-9_]*, "\([^"]*\)").*/\1/p' \
       -e 's/^VOK_MARKER("\([^"]*\)").*/\1/p' \
       -e 's/^VOK_UNREACHED("\([^"]*\)").*/\1/p' "$table" | sort -u > names.txt
count=$(wc -l < names.txt)
[ "$count" -gt 500 ] || { echo "only $count names read from $table"; exit 1; }

# 0 to 4 arguments, every kind in some list and four kinds first.
arg_lists=('' '1' '"a", d' '.T., arr, blk' 'NIL, @v, 1, "b"')

# Writes FILE.prg for one name (the compiler names modules in lower case).
make_program() {
  local name=$1 file=$2 k=0 a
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
    for a in '' '1, "b"'; do
      k=$((k + 1)); echo "IF nFrom <= $k; ? \"#$k\"; v := \"v\"; DO &m${a:+ WITH $a}; ENDIF"
    done
    for a in "${arg_lists[@]}"; do
      k=$((k + 1)); echo "IF nFrom <= $k; ? \"#$k\"; v := \"v\"; x := $name($a); ENDIF"
    done
    echo '? "#end"'
  } > "$file.prg"
}

# Compiles FILE.prg, dropping the lines the compiler refuses; false when it never compiles.
compile_program() {
  local name=$1 tries lines
  for tries in 1 2 3 4 5; do
    if "$vok" "$name.prg" > "$name.compile" 2>&1 && [ -f "$name.vok" ]; then return 0; fi
    lines=$(grep -o "$name.prg(\?[0-9][0-9]*" "$name.compile" | grep -o '[0-9][0-9]*$' | sort -un)
    [ -n "$lines" ] || return 1
    sed -i "$(printf '%ss/.*/* dropped/;' $lines)" "$name.prg"
  done
  return 1
}

# Runs every call of one name; prints a line for each call that crashed.
check_name() {
  local name=$1 file=${1,,} from=1 last rc
  mkdir -p "n_$name" && cd "n_$name" || return
  make_program "$name" "$file"
  if ! compile_program "$file"; then
    echo "$name: does not compile: $(head -3 "$file.compile" | tr '\n' ' ')"
    return
  fi
  while :; do
    timeout 20 "$vokrun" -q "$file" -p "$from" > out.txt 2> err.txt < /dev/null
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
  check_name "$1"
}
export -f worker

xargs -P "$(nproc)" -L 1 bash -c 'cd "'"$work"'" && worker "$0"' < names.txt > crashes.txt
if [ -s crashes.txt ]; then
  echo "calls that did not end with a result or an error of the system:"
  cat crashes.txt
  exit 1
fi
echo "$count names called, no crash"
