#!/usr/bin/env bash
# Damages compiled programs and runs them: whatever a damaged module holds, vokrun must end
# with an answer of its own (a result, an error screen), never with a signal.
#
#   fuzz_modules.sh VOKRUN VOK [ROUNDS]
#
# The end-to-end programs listed below are compiled once; each round takes one of them,
# changes one to three bytes anywhere in the module (a random byte, a zero, a flipped bit,
# 0xFF, or a zeroed 32-bit word) and runs it headless with no keys. The choices come from a
# fixed seed, so a failure is the same on every run; the module that failed is kept and
# named in the output. ROUNDS (default 200, or VOK_FUZZ_ROUNDS) bounds the work. A run that
# does not end in 10 seconds is stopped and counted, not failed: a changed jump can make a
# loop that a program could hold as well.
set -u
vokrun=$1
vok=${2:-}
rounds=${3:-${VOK_FUZZ_ROUNDS:-200}}
. "$(dirname "$0")/../lib.sh"
need_compiler
programs=(control/nested_loops control/for_steps expr/procedures expr/codeblock_params
          expr/codeblock_literals expr/operators scopes/initialisers scopes/local_scopes scopes/static_kept
          strings/builtins system/eval system/queries dates/builtins numbers/builtins templates/lists)

make_work fuzz
headless

names=()
for p in "${programs[@]}"; do
  src="$here/$p.prg"
  [ -f "$src" ] || continue
  name=$(basename "$p")
  mkdir -p "$work/good/$name"
  cp "$src" "$work/good/$name/"
  if ! (cd "$work/good/$name" && "$vok" "$name.prg" > compile.log 2>&1); then
    echo "compiling $p failed:"; cat "$work/good/$name/compile.log"; exit 1
  fi
  names+=("$name")
done
[ ${#names[@]} -gt 0 ] || { echo "no programs to damage"; exit 1; }

. "$here/fuzz_lib.sh"
seed=20250314

crashed=0 stopped=0
for ((round = 1; round <= rounds; round++)); do
  rand ${#names[@]}; name=${names[$R]}
  dir="$work/run"
  mkdir -p "$dir"
  module="$dir/$name.vok"
  cp "$work/good/$name/$name.vok" "$module"
  size=$(stat -c %s "$module")
  rand 3; changes=$R
  what=() at=()
  for ((k = 0; k <= changes; k++)); do
    rand $((size - 3)); a=$R
    rand 5; how=$R
    rand 256
    what+=("$a" "$how" "$R")
    at+=("$a")
  done
  damage "$module" "${what[@]}"
  # The status of a run is its signal number, 0 when it ended on its own: timeout passes
  # the signal of a run that a signal ended on, and ends one it stops with KILL.
  (cd "$dir" && perl -e 'system(@ARGV) == -1 and exit 255; exit($? & 127)' \
     timeout -s KILL 10 "$vokrun" -q "$name" < /dev/null > out.txt 2> err.txt)
  signal=$?
  if [ "$signal" -eq 9 ]; then
    stopped=$((stopped + 1))
  elif [ "$signal" -ne 0 ]; then
    crashed=$((crashed + 1))
    keep="${TMPDIR:-/tmp}/vok-fuzz-$name-round$round.vok"
    cp "$module" "$keep"
    echo "round $round: $name.vok damaged at offsets ${at[*]} ended by signal $signal (kept as $keep)"
    head -c 2000 "$dir/err.txt"
  fi
done
echo "$rounds damaged modules run: $crashed ended by a signal, $stopped stopped after 10 seconds"
[ "$crashed" -eq 0 ]
