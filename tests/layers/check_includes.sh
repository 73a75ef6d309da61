#!/usr/bin/env bash
# The layers depend one way: each folder may include only itself and the folders below it.
#
#   platform            the operating system, files, text, numbers
#   format              platform
#   frontend            format, platform
#   compiler            frontend, format, platform
#   runtime/core        frontend, format, platform
#   runtime/output      runtime/core and below (channels, colours, output, PICTURE: what
#                       the library, the database and the screens print through)
#   runtime/lib         runtime/output, runtime/core, include/vok and below
#   runtime/db          the database floor: the command layer and the driver contract
#                       (work_area.h) in runtime/db, the built-in driver in runtime/db/dbf,
#                       the bridge to outside drivers in runtime/db/qdrv. Each uses
#                       runtime/lib, runtime/output, runtime/core, include/vok and below.
#                       The command layer may include both drivers; a driver may include
#                       the command layer and the contract, never the other driver: the two
#                       meet only in the driver table.
#   runtime/ui          runtime/db (the command layer and the contract, never a driver),
#                       runtime/lib, runtime/output, runtime/core, include/vok and below
#   runtime/debugger    runtime/ui and everything below it, through its host record: only
#                       debug_host.cpp includes those floors at will; each other file
#                       only the runtime headers named for it in debugger_reach below
#   include/vok         nothing (the C interface extension libraries see)
#
# The tests and benchmarks stand above the programs' code and nothing includes
# them: tests/unit/support may use any layer of the runtime, the unit tests and benchmarks
# also the support, the compiler's tests the compiler side and the runtime's core (they read
# its routine list to check every template's routine is in it), the tests' extension
# libraries only include/vok.
#
# Every folder of the tree that holds .h or .cpp files must have a place here: one that
# does not fails the check, so a new folder cannot slip past it. A quoted include is read
# as the compiler finds it (beside the including file, then from the root, include/ and,
# for the tests, tests/unit); one that names no file of the tree fails. No file may
# include itself, directly or through others. Prints each fault and fails when there is
# one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

lower_runtime="runtime/core frontend format platform"
below_db="runtime/lib runtime/output $lower_runtime include/vok"
runtime_all="runtime/debugger runtime/ui runtime/db runtime/db/dbf runtime/db/qdrv $below_db"
declare -A allowed=(
  [platform]="platform"
  [format]="format platform"
  [frontend]="frontend format platform"
  [compiler]="compiler frontend format platform"
  [runtime/core]="$lower_runtime"
  [runtime/output]="runtime/output $lower_runtime"
  [runtime/lib]="runtime/lib runtime/output $lower_runtime include/vok"
  [runtime/db]="runtime/db runtime/db/dbf runtime/db/qdrv $below_db"
  [runtime/db/dbf]="runtime/db/dbf runtime/db $below_db"
  [runtime/db/qdrv]="runtime/db/qdrv runtime/db $below_db"
  [runtime/ui]="runtime/ui runtime/db $below_db"
  [runtime/debugger]="$runtime_all"
  [include/vok]="include/vok"
  [tests/unit/support]="tests/unit/support $runtime_all"
  [tests/unit]="tests/unit tests/unit/support $runtime_all"
  [tests/unit/compiler]="tests/unit/compiler compiler frontend format platform runtime/core"
  [tests/unit/qdrv_lib]="tests/unit/qdrv_lib include/vok"
  [tests/unit/vedll_lib]="tests/unit/vedll_lib include/vok"
  [tests/vtx]="tests/vtx tests/unit/support $runtime_all"
  [bench]="bench tests/unit/support $runtime_all"
)

# The debugger works through its host record (debug_host.h). Only the attachment,
# debug_host.cpp, which fills that record, includes the floors below at will; any other file
# of the debugger includes a runtime header only when it is named for the file here.
declare -A debugger_reach=(
  [runtime/debugger/watches.cpp]="runtime/core/macro.h runtime/core/operand.h runtime/core/rpn.h runtime/core/varstore.h runtime/output/picture.h"
  [runtime/debugger/status_window.cpp]="runtime/core/set_state.h runtime/db/work_area.h"
  [runtime/debugger/sets_window.cpp]="runtime/core/set_state.h"
)

bad=0
fault() {
  echo "$1"
  bad=1
}

mapfile -t sources < <(find . \( -path ./build -o -path './build/*' -o -path ./.git \) -prune -o \
  -type f \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||' | sort)

# Every folder that holds sources has its place.
for dir in $(printf '%s\n' "${sources[@]%/*}" | sort -u); do
  [ -n "${allowed[$dir]+set}" ] || fault "$dir holds sources but has no place in the layers (tests/layers/check_includes.sh)"
done

# The file a quoted include names, as the compiler finds it, into $target (empty: none).
resolve() {
  target=
  local cand
  for cand in "$1/$2" "$2" "include/$2" "tests/unit/$2"; do
    if [ -f "$cand" ]; then
      target=$cand
      return
    fi
  done
}

edges=()
while IFS= read -r line; do
  file=${line%%:*}
  inc=${line#*:}
  dir=${file%/*}
  ok=${allowed[$dir]-}
  resolve "$dir" "$inc"
  if [ -z "$target" ]; then
    fault "$file includes \"$inc\", which names no file of the tree"
    continue
  fi
  [ "$target" != "$file" ] || fault "$file includes itself"
  edges+=("$file $target")
  tdir=${target%/*}
  case " $ok " in
    *" $tdir "*) ;;
    *) [ -z "$ok" ] || fault "$file includes $inc: $dir may include only: $ok" ;;
  esac
  if [ "$dir" = runtime/debugger ] && [ "$file" != runtime/debugger/debug_host.cpp ]; then
    case "$target" in
      runtime/debugger/*) ;;
      runtime/*)
        case " ${debugger_reach[$file]-} " in
          *" $target "*) ;;
          *) fault "$file includes $inc: the debugger reaches the runtime through DebugHost (debug_host.h); only these runtime headers are named for it: ${debugger_reach[$file]-none}" ;;
        esac ;;
    esac
  fi
done < <(grep -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${sources[@]}" |
  sed -E 's/^([^:]+):.*"([^"]+)".*/\1:\2/')

# No file reaches itself through its includes.
if [ "${#edges[@]}" -gt 0 ]; then
  if ! loop=$(printf '%s\n' "${edges[@]}" | tsort 2>&1 >/dev/null); then
    fault "files include each other in a ring:"
    echo "$loop" | sed -n 's/^tsort: \([^-].*\)$/  \1/p' | grep -v 'input contains a loop' || true
  fi
fi
exit "$bad"
