#!/usr/bin/env bash
# Damages index files and runs a program over them: whatever a damaged VTX file holds, the
# program ends with an answer of its own (a result, an error screen), never with a signal
# or a walk that does not end, and never writes a file past the size limit.
#
#   fuzz_indexes.sh VOKRUN VOK [ROUNDS]
#
# Each round copies the good table and indexes, changes one to four places of one index
# file (a random byte, a zero, a flipped bit, 0xFF, a zeroed 32-bit word, a whole page
# zeroed, or a page's entry count set to a random 16-bit value) and runs fuzz_index.prg
# over them, with a file size limit. The choices come from a fixed seed, so a failure is
# the same on every run; the file that failed is kept and named in the output. ROUNDS
# (default 150, or VOK_FUZZ_ROUNDS) bounds the work. A run that does not end in 60 seconds
# fails: every walk over an index is bounded by the pages the file has.
set -u
vokrun=$1
vok=${2:-}
rounds=${3:-${VOK_FUZZ_ROUNDS:-150}}
. "$(dirname "$0")/../lib.sh"
need_compiler
make_work fuzz-vtx
headless

mkdir good run
cp "$here/fuzz_index.prg" good/
(cd good && "$vok" fuzz_index.prg >/dev/null && "$vokrun" -q fuzz_index -p make >/dev/null) || exit 1
cp good/fuzz_index.vok run/
# The undamaged files answer.
cp good/FZ.DBF good/FZN.VTX good/FZA.VTX run/
got=$(cd run && "$vokrun" -q fuzz_index -p use 2>&1 | tr -d '\r\n')
case "$got" in done*) ;; *) echo "the undamaged files: $got"; exit 1 ;; esac

# The fuzzing scripts' generator (rand); damage is this script's own, with page changes.
. "$here/../e2e/fuzz_lib.sh"
seed=20250316
# Applies "OFFSET HOW BYTE" triples to a file in place (HOW as in the comment at the top:
# 0 the byte, 1 zero, 2 a flipped bit, 3 0xFF, 4 a zeroed 32-bit word, 5 the page zeroed,
# 6 the page's count set to BYTE * 257).
damage() {
  perl -e 'open(my $f, "+<", shift) or die; binmode $f;
    while (@ARGV) { my ($at, $how, $byte) = splice(@ARGV, 0, 3);
      seek($f, $at, 0); read($f, my $old, 1); $old = ord($old);
      my $page = $at - $at % 1024;
      if ($how == 5) { seek($f, $page, 0); print $f "\0" x 1024; next; }
      if ($how == 6) { seek($f, $page, 0); print $f pack("v", $byte * 257); next; }
      my $new = $how == 0 ? chr($byte) : $how == 1 ? "\0" : $how == 2 ? chr($old ^ (1 << ($byte % 8)))
              : $how == 3 ? "\xff" : "\0\0\0\0";
      seek($f, $at, 0); print $f $new; }' "$@"
}

failed=0
for ((round = 1; round <= rounds; round++)); do
  cp good/FZ.DBF good/FZN.VTX good/FZA.VTX run/
  rm -f run/_FZ.DBF run/\$*
  rand 2; file=run/$([ "$R" = 0 ] && echo FZN || echo FZA).VTX
  size=$(stat -c %s "$file")
  rand 4; changes=$R
  what=() at=()
  for ((k = 0; k <= changes; k++)); do
    # One change in eight lands in the header page, the others in the tree's pages.
    rand 8
    if [ "$R" = 0 ]; then rand 1024; else rand $((size - 1024)); R=$((R + 1024)); fi
    a=$R
    rand 7; how=$R
    rand 256
    what+=("$a" "$how" "$R")
    at+=("$a/$how")
  done
  damage "$file" "${what[@]}"
  cp "$file" run/damaged.vtx
  # The status of a run is its signal number, 0 when it ended on its own; timeout ends a run
  # that goes on with KILL. The file size limit (in 1024-byte blocks) turns a runaway write
  # into SIGXFSZ.
  (cd run && ulimit -f 8192 && perl -e 'system(@ARGV) == -1 and exit 255; exit($? & 127)' \
     timeout -s KILL 60 "$vokrun" -q fuzz_index -p use < /dev/null > out.txt 2> err.txt)
  signal=$?
  if [ "$signal" -ne 0 ]; then
    failed=$((failed + 1))
    keep="${TMPDIR:-/tmp}/vok-fuzz-vtx-round$round"
    rm -rf "$keep"; mkdir -p "$keep"
    cp good/FZ.DBF good/FZN.VTX good/FZA.VTX "$keep/"
    cp run/damaged.vtx "$keep/$(basename "$file")"
    echo "round $round: $(basename "$file") damaged at ${at[*]} (offset/how) ended by signal $signal (kept in $keep)"
    head -c 2000 run/err.txt
  fi
done
echo "$rounds damaged index files used: $failed ended by a signal or did not end"
[ "$failed" -eq 0 ]
