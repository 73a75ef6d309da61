# shellcheck shell=bash
# Pieces shared by the benchmark commands (bench/compare, bench/against); sourced, not run.

# bench_timed DIR TAG COMMAND...: runs COMMAND in DIR with no input, its output going to
# DIR/TAG.out, and appends "seconds kilobytes" (wall time, largest resident memory; 0 KB
# without /usr/bin/time) to DIR/TAG.times. A command that fails is recorded all the same.
bench_timed() {
  local dir=$1 tag=$2 t0 t1 kb=0
  shift 2
  t0=$EPOCHREALTIME
  if [ -x /usr/bin/time ]; then
    (cd "$dir" && /usr/bin/time -f "%M" -o "$tag.rss" "$@" < /dev/null > "$tag.out") || true
    kb=$(tail -n 1 "$dir/$tag.rss")
  else
    (cd "$dir" && "$@" < /dev/null > "$tag.out") || true
  fi
  t1=$EPOCHREALTIME
  echo "$t0 $t1 $kb" | awk '{ printf "%.4f %d\n", $2 - $1, $3 }' >> "$dir/$tag.times"
}

# median: the median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# bench_column FILE N: the median of column N of a .times file.
bench_column() { cut -d' ' -f"$2" "$1" | median; }
