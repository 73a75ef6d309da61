#!/usr/bin/env bash
# Files that never end or never answer, and a file that cannot grow. A memo file, a ".mem"
# file, an import file or a table's tail that reads as zeros for ever (a link to /dev/zero,
# a sparse file of gigabytes) ends the memo read, RESTORE FROM, APPEND FROM and PACK's
# backup copy at what the header describes and the limits (a memo text at most the longest
# text, a ".mem" file at most the arena, an import line at most the longest text), with an
# error of the system; a FIFO given to RESTORE FROM, APPEND FROM, AUTORUN or VOK_KEYS is
# refused at once; a keystroke macro whose idle record counts 4,294,967,295 polls is
# refused at its replay; under a file-size limit (ulimit -f, SIGXFSZ at its default) a
# write that cannot grow its file is error 20, not the end of the process by the signal.
# Each run has 20 seconds: one that runs out has hung.
#
#   endless_files_check.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(dirname "$0")/../lib.sh"
need_compiler
make_work endless-files
headless
cat > files.prg <<'PRG'
PARAMETERS cMode
LOCAL aN := {"NAME", "NOTE"}, aT := {"C", "M"}, aL := {8, 10}, aD := {0, 0}, i, x
DO CASE
CASE cMode == "make"
   CREATE t FIELDS aN, aT, aL, aD
   USE t
   FOR i := 1 TO 20
      APPEND BLANK
      REPLACE NAME WITH "n" + LTRIM(STR(i))
   NEXT
   GO 3
   REPLACE NOTE WITH "a memo"
   DELETE
CASE cMode == "memo"
   USE t
   GO 3
   ? LEN(NOTE)
CASE cMode == "pack"
   USE t
   PACK
   ? "packed", RECCOUNT()
CASE cMode == "restore"
   RESTORE FROM vars
CASE cMode == "sdf"
   USE t
   APPEND FROM import SDF
CASE cMode == "delimited"
   USE t
   APPEND FROM import DELIMITED
CASE cMode == "autorun"
   ? AUTORUN(.T., "keys.mac")
   x := INKEY(0)
   ? "key", x
CASE cMode == "grow"
   USE t
   FOR i := 1 TO 2000
      APPEND BLANK
      REPLACE NAME WITH STR(i)
   NEXT
CASE cMode == "index"
   USE t
   INDEX ON NAME TO tn
ENDCASE
? "end"
PRG
"$vok" files.prg >/dev/null || { echo "files.prg does not compile"; exit 1; }
fail=0

# Runs the program with mode $1 after the shell command $2 (in a subshell): the status must
# be $3 and the output hold the text $4.
expect() {
  local mode=$1 setup=$2 want=$3 text=$4 out status
  out=$( (eval "$setup" && timeout 20 "$vokrun" -q files -p "$mode" </dev/null) 2>&1)
  status=$?
  if [ "$status" -ne "$want" ] || [[ "$(tr -s ' \n' ' ' <<<"$out")" != *"$text"* ]]; then
    echo "FAIL $mode after \"$setup\": status $status, expected $want and \"$text\":"
    echo "$out" | tr -s '\n' | tail -4
    fail=1
  fi
}

fresh() {
  rm -f ./*.DBF ./*.DBT ./*.VTX ./_* vars.mem import.txt keys.mac
  timeout 20 "$vokrun" -q files -p make </dev/null >/dev/null 2>&1 || { echo "cannot make the table"; exit 1; }
}

# A memo text with no end: the memo file a link to /dev/zero, or a sparse file whose
# text at block 1 runs on in zeros.
fresh
rm T.DBT && ln -s /dev/zero T.DBT
expect memo : 78 "Memo (DBT) file structure corrupted"
fresh
printf '\002\000\000\000' | dd of=T.DBT bs=1 conv=notrunc status=none && truncate -s 512 T.DBT && truncate -s 3G T.DBT
expect memo : 78 "Memo (DBT) file structure corrupted"

# PACK copies what the headers describe into its backups, whatever follows: a table and a
# memo file of 3 GB (sparse) pack at once, and the packed table holds its 19 records.
fresh
truncate -s 3G T.DBF
dd if=/dev/zero of=T.DBT bs=1 seek=1536 count=0 status=none && truncate -s 3G T.DBT
expect pack : 0 "packed 19.00"
for f in T.DBF T.DBT; do
  size=$(stat -c %s "$f")
  [ "$size" -lt 100000 ] || { echo "FAIL pack: $f is $size bytes after PACK"; fail=1; }
done

# RESTORE FROM: a FIFO, a link to /dev/zero, a sparse file larger than the arena.
fresh
mkfifo VARS.MEM
expect restore : 58 "can not open file"
rm -f VARS.MEM && ln -s /dev/zero VARS.MEM
expect restore : 58 "can not open file"
rm -f VARS.MEM && truncate -s 3G VARS.MEM
expect restore : 59 "read file error"
rm -f VARS.MEM

# APPEND FROM: a FIFO, a link to /dev/zero, a sparse file of one line of zeros.
for kind in sdf delimited; do
  fresh
  mkfifo IMPORT.TXT
  expect "$kind" : 58 "can not open file"
  rm -f IMPORT.TXT && ln -s /dev/zero IMPORT.TXT
  expect "$kind" : 58 "can not open file"
  rm -f IMPORT.TXT && truncate -s 3G IMPORT.TXT
  expect "$kind" : 59 "read file error"
  rm -f IMPORT.TXT
done

# AUTORUN: a FIFO is no macro file (.F., the keyboard stays: INKEY(0) gets the key script's
# key); an idle record of 4,294,967,295 polls is refused at its replay.
printf 'x\n' > one.keys
mkfifo keys.mac
expect autorun "export VOK_KEYS=one.keys" 0 ".F. key 120.00"
rm -f keys.mac
printf '\222\001\000\000\000C\000\377\377\377\377' > keys.mac
expect autorun : 2 "AUTOCHECK: action mismatch"
rm -f keys.mac

# VOK_KEYS naming a FIFO: refused before the program starts.
mkfifo keys.fifo
expect end "export VOK_KEYS=keys.fifo" 1 "key script: not a regular file"
rm -f keys.fifo

# A file-size limit: INDEX ON that cannot grow its file ends with error 20, and the shell
# sees the program's status, not SIGXFSZ's 153.
fresh
expect grow : 0 "end"
expect index "ulimit -f 20" 20 "write error"
exit $fail
