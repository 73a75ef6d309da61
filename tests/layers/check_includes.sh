#!/usr/bin/env bash
# The layers depend one way: each folder may include only the folders below it.
#
#   platform       platform
#   format         format, platform
#   frontend       frontend, format, platform
#   compiler       compiler, frontend, format, platform
#   runtime/core   runtime/core, frontend, format, platform
#   runtime/debugger  runtime/debugger, runtime/ui, runtime/db, runtime/core, frontend,
#                  format, platform
#
# The other runtime folders build on runtime/core. Prints each include that breaks the
# order and fails when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"
allowed() {
  case $1 in
    platform) echo "platform" ;;
    format) echo "format platform" ;;
    frontend) echo "frontend format platform" ;;
    compiler) echo "compiler frontend format platform" ;;
    runtime/core) echo "runtime/core frontend format platform" ;;
    runtime/debugger) echo "runtime/debugger runtime/ui runtime/db runtime/core frontend format platform" ;;
  esac
}
bad=0
for dir in platform format frontend compiler runtime/core runtime/debugger; do
  [ -d "$dir" ] || continue
  ok=$(allowed "$dir")
  while IFS= read -r line; do
    file=${line%%:*}
    inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    case $inc in */*) ;; *) continue ;; esac
    target=${inc%/*}
    fine=0
    for a in $ok; do
      case $target in "$a" | "$a"/*) fine=1 ;; esac
    done
    if [ "$fine" = 0 ]; then
      echo "$file includes $inc: $dir may include only: $ok"
      bad=1
    fi
  done < <(grep -rH '^#include "' "$dir" --include='*.h' --include='*.cpp' || true)
done
exit "$bad"
