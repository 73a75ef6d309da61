#!/usr/bin/env bash
# Random recursive programs (recursion_programs.py, seeds FIRST..LAST) run with translation on
# and off: what they show, how they end and the .mem file they write must be the same.
#
#   recursion_programs.sh VOKRUN VOK [FIRST LAST]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
vokrun=$1 vok=$2 first=${3:-1} last=${4:-150}
make_work recursion
headless
failed=0
for seed in $(seq "$first" "$last"); do
  d="$work/$seed"
  mkdir -p "$d/on" "$d/off"
  python3 "$here/recursion_programs.py" "$seed" > "$d/on/p.prg"
  if ! (cd "$d/on" && "$vok" p.prg > compile.log 2>&1); then
    echo "seed $seed: the program does not compile"; cat "$d/on/compile.log"; failed=1; continue
  fi
  cp "$d/on/p.vok" "$d/off/"
  for way in on off; do
    t=1; [ $way = off ] && t=0
    (cd "$d/$way" && VOK_TRANSLATE=$t timeout 60 "$vokrun" -q p < /dev/null > out.txt 2>&1; echo "exit $?" >> out.txt)
  done
  if ! cmp -s "$d/on/out.txt" "$d/off/out.txt"; then
    echo "seed $seed: the output differs (- translation off, + on):"
    diff -u "$d/off/out.txt" "$d/on/out.txt" | tail -n +3 | head -20
    failed=1
  elif [ -e "$d/on/FZMEM.MEM" ] || [ -e "$d/off/FZMEM.MEM" ]; then
    cmp -s "$d/on/FZMEM.MEM" "$d/off/FZMEM.MEM" || { echo "seed $seed: FZMEM.MEM differs"; failed=1; }
  fi
  grep -q "^exit 124$" "$d/on/out.txt" && { echo "seed $seed: ran out of time"; failed=1; }
done
exit $failed
