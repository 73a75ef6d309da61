#!/usr/bin/env bash
# Runs one end-to-end case and compares what it shows and how it ends.
#
#   run_case.sh CASE VOKRUN [VOK]
#
# CASE is tests/e2e/<area>/NAME.prg or NAME.cmd.
#   NAME.prg   compiled with VOK in a fresh working directory, then run as
#              `vokrun -q NAME [words of NAME.args]`.
#   NAME.cmd   one line: the vokrun arguments, run as given (no -q added).
#   NAME.out   the expected standard output of the headless console, compared with the
#              carriage returns removed. Required.
#   NAME.status  the expected exit status (default 0).
#   NAME.keys  the key script (VOK_KEYS); without it standard input is empty.
#   NAME.env   VAR=value lines exported for the run (VOKMEMORY, VOKPATH, ...).
#   NAME.files/  copied into the working directory before the run.
#   NAME.flags   vokrun switches put before the module name of a .prg case (-d ...).
#   NAME.screen  the expected screen dumps: the run gets VOK_SCREEN=screen.txt, and the
#                file must equal this one.
#   NAME.cut     with NAME.screen: only these parts of each dump are compared, one
#                rectangle a line, "TOP-BOTTOM LEFT-RIGHT" (0-based rows and columns),
#                or "SNAP: TOP-BOTTOM LEFT-RIGHT" for the dump named SNAP only;
#                each kept row is written as "row: text" (and its attributes likewise),
#                and the headings leave out the cursor.
# Every run is headless with the virtual clock, in its own temporary directory.
#
# With VOK_E2E_DEBUG=1 a .prg case runs under the debugger (-d) with {F5} typed first, so
# that it stops before the first line and goes on at once: what it shows and how it ends
# must be the same as without the debugger.
set -u
case_file=$1
vokrun=$2
vok=${3:-}
dir=$(cd "$(dirname "$case_file")" && pwd)
base=$(basename "$case_file")
name=${base%.*}
kind=${base##*.}
stem="$dir/$name"

if [ ! -f "$stem.out" ]; then
  echo "missing $stem.out"
  exit 1
fi

. "$(dirname "$0")/../lib.sh"
make_work "e2e-$name"
if [ -d "$stem.files" ]; then
  cp -R "$stem.files/." "$work/"
fi

headless
if [ -f "$stem.keys" ]; then
  export VOK_KEYS="$stem.keys"
fi
if [ -f "$stem.screen" ]; then
  export VOK_SCREEN=screen.txt
fi
debug_run=${VOK_E2E_DEBUG:-}
if [ -n "$debug_run" ] && [ "$kind" = prg ]; then
  { printf '{F5}'; [ -f "$stem.keys" ] && cat "$stem.keys"; } > "$work/.debug.keys"
  export VOK_KEYS="$work/.debug.keys"
fi
if [ -f "$stem.env" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
      ''|'#'*) ;;
      *=*) export "${line%%=*}=${line#*=}" ;;
    esac
  done < "$stem.env"
fi

# The companion module belongs beside vokrun. When the build has not put it there yet, it
# is compiled from companion/vokrun.prg into a directory beside the binary and renamed into
# place, so that cases running side by side never see half a file.
ensure_companion() {
  local bindir companion src tmp
  bindir=$(cd "$(dirname "$vokrun")" && pwd)
  companion="$bindir/$(basename "$vokrun").vok"
  src="$(cd "$here/../.." && pwd)/companion/vokrun.prg"
  [ -f "$companion" ] || [ -z "$vok" ] || [ ! -f "$src" ] || {
    tmp=$(mktemp -d "$bindir/.companion.XXXXXX")
    cp "$src" "$tmp/vokrun.prg"
    if (cd "$tmp" && "$vok" vokrun.prg > compile.log 2>&1) && [ -f "$tmp/vokrun.vok" ]; then
      mv -f "$tmp/vokrun.vok" "$companion"
    else
      echo "compiling the companion module failed:"
      cat "$tmp/compile.log"
    fi
    rm -rf "$tmp"
  }
}

args=()
if [ "$kind" = prg ]; then
  if [ -z "$vok" ]; then
    echo "a .prg case needs the compiler: run_case.sh CASE VOKRUN VOK"
    exit 2
  fi
  ensure_companion
  cp "$case_file" "$work/"
  if ! (cd "$work" && "$vok" "$base" > "$work/.compile.log" 2>&1); then
    echo "compiling $base failed:"
    cat "$work/.compile.log"
    exit 1
  fi
  flags=()
  if [ -f "$stem.flags" ]; then
    read -r -a flags < "$stem.flags" || true
  fi
  [ -n "$debug_run" ] && flags+=(-d)
  args=(-q "${flags[@]+"${flags[@]}"}" "$name")
  if [ -f "$stem.args" ]; then
    read -r -a extra < "$stem.args" || true
    args+=("${extra[@]}")
  fi
else
  if [ -s "$case_file" ]; then
    read -r -a args < "$case_file" || true
  fi
fi

want_status=0
if [ -f "$stem.status" ]; then
  want_status=$(tr -d ' \r\n' < "$stem.status")
fi

(cd "$work" && "$vokrun" "${args[@]+"${args[@]}"}" < /dev/null > "$work/.stdout" 2> "$work/.stderr")
status=$?

tr -d '\r' < "$work/.stdout" > "$work/.got"
tr -d '\r' < "$stem.out" > "$work/.want"
failed=0
if ! cmp -s "$work/.want" "$work/.got"; then
  echo "output differs (- expected, + got):"
  diff -u "$work/.want" "$work/.got" | tail -n +3
  failed=1
fi
# The rectangles of NAME.cut from each dump (cells are single bytes in code page 860).
cut_screen() {
  iconv -c -f UTF-8 -t IBM860 "$2" | awk -v spec="$(cat "$1")" '
    BEGIN {
      n = split(spec, lines, "\n")
      for (i = 1; i <= n; i++) {
        m = split(lines[i], f, " ")
        if (m < 2) continue
        snap = ""
        if (m >= 3) { snap = f[1]; sub(/:$/, "", snap); f[1] = f[2]; f[2] = f[3] }
        split(f[1], r, "-"); split(f[2], c, "-")
        k++; only[k] = snap; top[k] = r[1] + 0; bottom[k] = r[2] + 0; left[k] = c[1] + 0; right[k] = c[2] + 0
      }
    }
    /^--- / {
      h = $0; sub(/ cursor [0-9]+,[0-9]+/, "", h); print h; row = 0
      attrs = ($0 ~ / attributes ---$/)
      name = $2
      next
    }
    {
      for (i = 1; i <= k; i++) {
        if (row < top[i] || row > bottom[i] || (only[i] != "" && only[i] != name)) continue
        w = attrs ? 2 : 1
        print row ": " substr($0, w * left[i] + 1, w * (right[i] - left[i] + 1))
      }
      row++
    }' | iconv -f IBM860 -t UTF-8
}
if [ -f "$stem.screen" ] && [ -f "$stem.cut" ] && [ -f "$work/screen.txt" ]; then
  cut_screen "$stem.cut" "$work/screen.txt" > "$work/screen.cut"
  mv "$work/screen.cut" "$work/screen.txt"
fi
if [ -f "$stem.screen" ] && ! cmp -s "$stem.screen" "$work/screen.txt"; then
  echo "screen dumps differ (- expected, + got):"
  diff -u "$stem.screen" "$work/screen.txt" | tail -n +3
  failed=1
fi
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status"
  failed=1
fi
if [ "$failed" = 1 ] && [ -s "$work/.stderr" ]; then
  echo "standard error:"
  cat "$work/.stderr"
fi
exit $failed
