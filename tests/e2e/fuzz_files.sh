#!/usr/bin/env bash
# Damages the files programs keep and read back, and runs the programs on them: tables
# (DBF), memo files (DBT), saved variables (.mem), keystroke macros, label and report
# forms, key scripts and SDF or DELIMITED import files. Whatever such a file holds, vokrun
# must end with an answer of its own (a result or an error screen) within its time, never
# with a signal, and never by writing a file past the size limit every run has.
#
#   fuzz_files.sh VOKRUN VOK [ROUNDS]
#
# One program makes a good copy of every file; each round takes one file, changes one to
# three bytes of it (a random byte, a zero, a flipped bit, 0xFF, a zeroed 32-bit word) or
# cuts it short, and runs the program that reads it. The choices come from a fixed seed,
# so a failure is the same on every run; the files of a failed round are kept and named.
# ROUNDS (default 120, or VOK_FUZZ_ROUNDS) bounds the work.
set -u
vokrun=$1
vok=${2:-}
rounds=${3:-${VOK_FUZZ_ROUNDS:-120}}
. "$(dirname "$0")/../lib.sh"
need_compiler
. "$here/fuzz_lib.sh"
make_work fuzzfiles
headless

# The programs: make.prg writes the good files, each other one reads one kind of them.
mkdir good progs
cat > progs/make.prg <<'PRG'
LOCAL aN := {"NAME", "QTY", "BORN", "OK", "NOTE"}, aT := {"C", "N", "D", "L", "M"}
LOCAL aL := {8, 7, 8, 1, 10}, aD := {0, 2, 0, 0, 0}, i, h
PRIVATE cName := "kept", nNum := 12.5, dDay := CTOD("01/02/03"), lYes := .T.
CREATE t FIELDS aN, aT, aL, aD
USE t
FOR i := 1 TO 12
   APPEND BLANK
   REPLACE NAME WITH "n" + LTRIM(STR(i)), QTY WITH i * 1.5, BORN WITH CTOD("01/0" + LTRIM(STR(i % 9 + 1)) + "/99")
   REPLACE OK WITH i % 2 == 0, NOTE WITH REPLICATE("memo " + LTRIM(STR(i)) + " ", i * 20)
NEXT
GO 3
DELETE
COPY TO i DELIMITED FIELDS NAME, QTY, BORN, OK
COPY TO s SDF FIELDS NAME, QTY, BORN, OK
USE
SAVE TO v ALL LIKE ?*
MEMOWRIT("f.lbl", "VOKLABEL" + CHR(10) + "L|2|10|1|1|2|2" + CHR(10) + "R|NAME" + CHR(10) + "R|STR(QTY)" + CHR(10))
MEMOWRIT("f.frm", "VOKREPORT" + CHR(10) + "P|40|8|1" + CHR(10) + "T|Title" + CHR(10) + "G|OK|Ok" + CHR(10) + ;
   "C|8|0|N|Name|NAME" + CHR(10) + "C|7|2|Y|Qty|QTY" + CHR(10))
MEMOWRIT("k.keys", "ab{Left}{Home}x{Enter}12{BS}3{Enter}{F2}{snap one}q{Esc}")
h := FCREATE("m.mac")
FWRITE(h, CHR(146) + L2BIN(5), 5)
FOR i := 1 TO 4
   FWRITE(h, "K" + CHR(96 + i) + CHR(30 + i) + CHR(0) + CHR(0) + CHR(0), 6)
NEXT
FWRITE(h, "C" + CHR(0) + L2BIN(3), 6)
FCLOSE(h)
PRG
cat > progs/tbl.prg <<'PRG'
LOCAL n := 0
USE t
DO WHILE !EOF()
   ? RECNO(), NAME, QTY, BORN, OK, DELETED(), LEN(NOTE)
   n := n + 1
   SKIP
ENDDO
GO TOP
REPLACE NOTE WITH REPLICATE("longer text ", 80)
REPLACE NAME WITH "changed", QTY WITH 3
APPEND BLANK
REPLACE NOTE WITH "new", NAME WITH "new"
GO BOTTOM
SKIP -2
? RECNO(), LEN(NOTE)
PACK
? RECCOUNT(), n
PRG
cat > progs/mem.prg <<'PRG'
RESTORE FROM v
? cName, nNum, dDay, lYes
RESTORE FROM v ADDITIVE
? TYPE("cName"), TYPE("nNum")
PRG
cat > progs/frm.prg <<'PRG'
USE t
LABEL FORM f TO FILE lab
REPORT FORM f TO FILE rep
? LEN(MEMOREAD("lab.txt")), LEN(MEMOREAD("rep.txt"))
PRG
cat > progs/imp.prg <<'PRG'
LOCAL aN := {"NAME", "QTY", "BORN", "OK"}, aT := {"C", "N", "D", "L"}, aL := {8, 7, 8, 1}, aD := {0, 2, 0, 0}
CREATE u FIELDS aN, aT, aL, aD
USE u
APPEND FROM i DELIMITED
APPEND FROM s SDF
LIST
PRG
cat > progs/keys.prg <<'PRG'
LOCAL cText := SPACE(10), nNum := 0, k
@ 1, 0 GET cText
@ 2, 0 GET nNum
READ
? cText, nNum
k := INKEY(0)
? k, INKEY(0)
PRG
cat > progs/mac.prg <<'PRG'
LOCAL i, s := ""
? AUTORUN(.T., "m.mac")
FOR i := 1 TO 6
   s := s + STR(INKEY(0.1))
NEXT
? s
PRG
for p in progs/*.prg; do
  (cd progs && "$vok" "$(basename "$p")" > compile.log 2>&1) || { echo "compiling $p failed:"; cat progs/compile.log; exit 1; }
done
(cd good && "$vokrun" -q ../progs/make < /dev/null > make.log 2>&1) || { echo "making the files failed:"; cat good/make.log; exit 1; }
rm -f good/make.log

# The damaged file and the program that reads it, one pair a line.
targets=(T.DBF:tbl T.DBT:tbl V.MEM:mem f.lbl:frm f.frm:frm T.DBF:frm I.TXT:imp S.TXT:imp k.keys:keys m.mac:mac)
for t in "${targets[@]}"; do
  [ -f "good/${t%%:*}" ] || { echo "the good files lack ${t%%:*}"; ls good; exit 1; }
done

# A run may write no file larger than this (in 1024-byte blocks): a damaged header must
# never make it write far past the end of a file.
size_limit=16384
seed=20260512
failed=0
for ((round = 1; round <= rounds; round++)); do
  rand ${#targets[@]}; target=${targets[$R]}
  file=${target%%:*} prog=${target##*:}
  dir="$work/run"
  rm -rf "$dir"
  cp -R good "$dir"
  size=$(stat -c %s "$dir/$file")
  rand 3; changes=$R
  what=()
  for ((k = 0; k <= changes; k++)); do
    rand "$size"; a=$R
    rand 12; how=$(( R < 10 ? R % 5 : 5 ))
    rand 256
    what+=("$a" "$how" "$R")
  done
  damage "$dir/$file" "${what[@]}"
  keys=()
  [ "$prog" = keys ] && keys=(env VOK_KEYS="$dir/k.keys")
  # The status of a run is its signal number (9: stopped at its time limit, 25: past the
  # size limit), 0 when it ended on its own.
  (cd "$dir" && ulimit -f "$size_limit" && perl -e 'system(@ARGV) == -1 and exit 255; exit($? & 127)' \
     "${keys[@]}" timeout -s KILL 30 "$vokrun" -q "$work/progs/$prog" < /dev/null > out.txt 2> err.txt)
  signal=$?
  if [ "$signal" -ne 0 ]; then
    failed=$((failed + 1))
    keep=$(mktemp -d "${TMPDIR:-/tmp}/vok-fuzzfiles-round$round.XXXXXX")
    cp -R "$dir/." "$keep/"
    echo "round $round: $file damaged (${what[*]}) and read by $prog.prg ended by signal $signal (kept in $keep)"
    head -c 2000 "$dir/err.txt"
  fi
done
echo "$rounds damaged files read: $failed ended by a signal, a time limit or the size limit"
[ "$failed" -eq 0 ]
