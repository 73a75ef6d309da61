#!/usr/bin/env bash
# An index key that changes what is being built: INDEX ON udf() TO xi where udf runs REINDEX,
# reopens the table, runs another INDEX ON, APPEND or PACK is refused with error 46 naming
# the index being built, never an endless file or a write past a buffer; a key that only
# moves the record (GO, SKIP) builds the whole index; QUIT inside the key ends the program.
# A failed INDEX ON (those, and a UNIQUE index over equal keys, error 69) leaves no file, so
# the next USE finds no index (error 131) instead of refusing a torn one (error 36); the
# table and its other index are as they were. A REINDEX whose key does the same is refused
# alike.
#
#   index_build_check.sh VOKRUN VOK
set -u
vokrun=$1
vok=${2:-}
. "$(dirname "$0")/../lib.sh"
need_compiler
make_work index-build
headless
cat > nested.prg <<'PRG'
PARAMETERS cMode
LOCAL aN := {"NAME"}, aT := {"C"}, aL := {10}, aD := {0}, i
PUBLIC cHow := cMode
IF cMode == "check"
   USE t INDEX tn
   i := 0
   DO WHILE !EOF()
      i++
      SKIP
   ENDDO
   ? "records", LTRIM(STR(RECCOUNT())), "entries", LTRIM(STR(i))
   USE t INDEX xi
   ? "xi opened"
   RETURN
ENDIF
CREATE t FIELDS aN, aT, aL, aD
USE t
FOR i := 1 TO 50
   APPEND BLANK
   REPLACE NAME WITH "n" + STR(i % 25, 3)
NEXT
INDEX ON NAME TO tn
IF cMode == "unique"
   INDEX ON NAME TO xi UNIQUE
ELSEIF cMode == "reindex_old"
   INDEX ON NAME + udf() TO xi
   cHow := "use"
   REINDEX
ELSE
   INDEX ON NAME + udf() TO xi
ENDIF
? "built"
RETURN

FUNCTION udf
DO CASE
CASE cHow == "reindex"
   REINDEX
CASE cHow == "use"
   USE t INDEX tn
CASE cHow == "index"
   INDEX ON NAME TO yi
CASE cHow == "append"
   APPEND BLANK
CASE cHow == "pack"
   PACK
CASE cHow == "move"
   GO TOP
   SKIP 3
CASE cHow == "quit"
   QUIT
ENDCASE
RETURN ""
PRG
"$vok" nested.prg >/dev/null || { echo "nested.prg does not compile"; exit 1; }
# mode | status | text of the first run | what the check run shows
cases=(
  "reindex|46|index already in use: XI|error 131"
  "use|46|index already in use: XI|error 131"
  "index|46|index already in use: XI|error 131"
  "append|46|index already in use: XI|error 131"
  "pack|46|index already in use: XI|error 131"
  "reindex_old|46|index already in use: XI|-"
  "unique|69|uniqueness violation: XI|error 131"
  "move|0|built|xi opened"
  "quit|0||error 131"
)
fail=0
for c in "${cases[@]}"; do
  IFS='|' read -r mode want_status want_text want_check <<<"$c"
  rm -f ./*.DBF ./*.VTX
  out=$(timeout 20 "$vokrun" -q nested -p "$mode" </dev/null 2>&1)
  status=$?
  check=$(timeout 20 "$vokrun" -q nested -p check </dev/null 2>&1)
  check_status=$?
  flat=$(tr -s ' \n' ' ' <<<"$out")
  cflat=$(tr -s ' \n' ' ' <<<"$check")
  if [ "$status" -ne "$want_status" ] || [[ "$flat" != *"$want_text"* ]]; then
    echo "FAIL $mode: status $status, expected $want_status and \"$want_text\":"
    echo "$out" | tr -s '\n' | tail -4
    fail=1
  fi
  [ -f YI.VTX ] && { echo "FAIL $mode: the nested INDEX ON left YI.VTX"; fail=1; }
  # The table and its first index hold the 50 records; xi is gone (error 131 on its USE)
  # or is whole.
  if [[ "$cflat" != *"records 50 entries 50"* ]]; then
    echo "FAIL $mode: the table or index tn afterwards:"; echo "$check" | tr -s '\n' | tail -4; fail=1
  fi
  case "$want_check" in
    -) ;;   # a REINDEX that failed: what it leaves is the rebuild's own affair
    "error 131")
      if [ "$check_status" -ne 131 ] || [ -f XI.VTX ]; then
        echo "FAIL $mode: xi.vtx left behind (status $check_status):"; echo "$check" | tr -s '\n' | tail -3; fail=1
      fi;;
    *)
      if [ "$check_status" -ne 0 ] || [[ "$cflat" != *"$want_check"* ]]; then
        echo "FAIL $mode: xi afterwards (status $check_status):"; echo "$check" | tr -s '\n' | tail -3; fail=1
      fi;;
  esac
done
exit $fail
