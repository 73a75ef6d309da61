#!/usr/bin/env bash
# Every command template in its forms (template_calls.py writes the lines from
# compiler/template_tables.cpp), compiled into one module that vokrun must load: what the
# compiler writes for valid source is never refused as a damaged module. The lines sit in
# branches that are not taken, so nothing runs but the check at load. A line the compiler
# refuses (a number where a name must stand, ...) is left out, but every template keeps at
# least one line. Then every line is run, over a small table: a line may end with an error
# of its command (no such file, no such field, no key to read), but never with "procedure/
# function not found" (49) for a routine of the name table or a damaged module (87).
#
#   template_calls.sh VOKRUN VOK ROOT
set -u
vokrun=$1
vok=$2
root=$3
command -v python3 >/dev/null 2>&1 || { echo "python3 not found"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vok-tcalls.XXXXXX")
trap 'rm -rf "$work"' EXIT
export VOK_CONSOLE=headless VOK_CLOCK=virtual
cd "$work" || exit 1

python3 "$root/tests/lists/template_calls.py" "$root/compiler/template_tables.cpp" lines.txt || exit 1
words=$(awk '{print $1}' lines.txt | sort -u)

# The program: the main procedure calls procedures of 20 template lines each, every line
# in a branch that is not taken; map.txt gives the template line of each program line.
write_program() {
  awk -v per=20 '
    BEGIN { print "x := .F."; n = 1 }
    { line[NR] = $0 }
    END {
      procs = int((NR + per - 1) / per)
      for (p = 1; p <= procs; ++p) { print "DO P" p; ++n }
      print "? \"loaded\""; ++n
      for (p = 1; p <= procs; ++p) {
        print "PROCEDURE P" p; print "IF x"; n += 2
        for (i = (p - 1) * per + 1; i <= p * per && i <= NR; ++i) { print line[i]; ++n; print n, i > "map.txt" }
        print "ENDIF"; ++n
      }
    }' lines.txt > calls.prg
}
for round in $(seq 1 40); do
  rm -f map.txt calls.vok
  write_program
  "$vok" calls.prg > compile.txt 2>&1 && break
  bad=$(sed -nE 's/^ *calls\.prg\(([0-9]+)\): (error|fatal error) .*/\1/p' compile.txt | sort -un)
  del=$(for n in $bad; do awk -v n="$n" '$1 == n { print $2 "d" }' map.txt; done | tr '\n' ';')
  if [ -z "$del" ]; then
    echo "the compile failed outside the template lines:"; cat compile.txt; exit 1
  fi
  sed -i "$del" lines.txt
done
[ -f calls.vok ] || { echo "no module after the rounds:"; cat compile.txt; exit 1; }

failed=0
for w in $words; do
  grep -q "^$w " lines.txt || grep -qx "$w" lines.txt || { echo "no line of $w compiled"; failed=1; }
done
"$vokrun" -q calls < /dev/null > run.txt 2>&1
status=$?
if [ $status -ne 0 ] || ! grep -q loaded run.txt; then
  echo "the module of $(wc -l < lines.txt) template lines was not run (status $status):"
  tr -d '\r' < run.txt | grep -a -v '^$'
  failed=1
fi
# Each line in turn, in a program started again behind the line whose error ended it. The
# lines are cut into chunks, each a program of its own in a directory of its own (with its
# table), run side by side; a program's main procedure calls procedures of 20 lines each.
# The line about to run is written to a file by its absolute name, since a line may move
# the cursor, clear the screen or change SET DEFAULT.
write_chunk() {
  awk -v per=20 -v mark="$PWD/at.txt" '
    { line[NR] = $0 }
    END {
      print "PARAMETERS cFrom"
      print "PUBLIC nFrom"
      print "PRIVATE aN := {\"NAME\", \"QTY\"}, aT := {\"C\", \"N\"}, aL := {6, 4}, aD := {0, 0}"
      print "nFrom := VAL(cFrom)"
      print "IF !FILE(\"fix.dbf\")"
      print "   CREATE fix FIELDS aN, aT, aL, aD"
      print "   USE fix"
      print "   APPEND BLANK"
      print "   APPEND BLANK"
      print "ENDIF"
      print "USE fix"
      procs = int((NR + per - 1) / per)
      for (p = 1; p <= procs; ++p) print "DO F" p
      print "MEMOWRIT(\"" mark "\", \"end\")"
      for (p = 1; p <= procs; ++p) {
        print "PROCEDURE F" p
        for (i = (p - 1) * per + 1; i <= p * per && i <= NR; ++i) {
          print "IF nFrom <= " i
          print "MEMOWRIT(\"" mark "\", \"" i "\")"
          print line[i]
          print "ENDIF"
        }
      }
    }' chunk.txt > forms.prg
}
run_chunk() {
  cd "$1" || return
  write_chunk
  if ! "$vok" forms.prg > compile.txt 2>&1; then
    echo "the program of $1 did not compile:"; cat compile.txt; return
  fi
  local from=1 last
  while :; do
    rm -f at.txt
    timeout 20 "$vokrun" -q forms -p "$from" < /dev/null > run.txt 2>&1
    last=$(tr -d '\032' < at.txt 2>/dev/null)   # MEMOWRIT ends the file with Ctrl+Z
    # Error 49 for a name the program gives (a FUNCTION clause's procedure) is the
    # command's own answer; for a routine of the table it is not.
    if tr -d '\r' < run.txt | grep -a -q -e 'ERROR R0087' -e "ERROR R0049: procedure/function not found: \($routines\)\$"; then
      echo "$(sed -n "${last}p" chunk.txt):"
      tr -d '\r' < run.txt | grep -a 'ERROR'
    fi
    case $last in
      end) return ;;
      '' | *[!0-9]*) echo "the run of $1 stopped before its end (from line $from)"; return ;;
    esac
    from=$((last + 1))
  done
}
# The routines of the name table, as one alternative of a grep pattern.
routines=$(sed -n -e 's/^VOK_ROUTINE([A-Za-z0-9_]*, "\([^"]*\)".*/\1/p' -e 's/^VOK_ALIAS([A-Za-z0-9_]*, "\([^"]*\)").*/\1/p' \
  "$root/format/routines.def" | paste -sd '|' | sed 's/|/\\|/g')
export -f write_chunk run_chunk
export vok vokrun routines
mkdir -p chunks
split -n l/8 -d lines.txt chunks/c
for c in chunks/c*; do mkdir "$c.d" && mv "$c" "$c.d/chunk.txt"; done
ls -d chunks/c*.d | xargs -P 4 -I{} bash -c 'run_chunk "$1"' _ "$work/{}" > faults.txt
if [ -s faults.txt ]; then
  echo "lines that did not run as their commands say:"
  cat faults.txt
  failed=1
fi
exit $failed
