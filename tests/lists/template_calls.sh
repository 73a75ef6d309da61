#!/usr/bin/env bash
# Every command template at its largest argument lists (template_calls.py writes the
# lines from compiler/template_tables.cpp), compiled into one module that vokrun must load:
# what the compiler writes for valid source is never refused as a damaged module. The
# lines sit in branches that are not taken, so nothing runs but the check at load. A line
# the compiler refuses (a number where a name must stand, ...) is left out, but every
# template keeps at least one line.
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
exit $failed
