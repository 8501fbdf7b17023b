#!/usr/bin/env bash
# The folders read top-down: a file may include its own folder and the
# folders below it, never one above. Fails, naming each offending line, when
# an include points up (or sideways between manifest/ and transfer/).
#   tests/check_layers.sh [repository root]
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root"

# What each folder may include besides itself. The public header
# (orbilupd.h) may be included anywhere; the generated settings header only
# by foundation, which reads it for everybody else.
declare -A allowed=(
  [foundation]=""
  [product]="foundation"
  [manifest]="foundation product"
  [transfer]="foundation product"
  [engine]="foundation product manifest transfer"
  [core]="foundation product manifest transfer engine"
  [release]="foundation product manifest transfer engine"
  [host]=""
  [include]=""
)

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  ok=" $folder ${allowed[$folder]} "
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([^"]*)".*/\1/' <<<"$text")
    case "$target" in
      orbilupd.h) continue ;;
      orbil_build_settings.h) [ "$folder" = foundation ] && continue ;;
      */*) [[ "$ok" == *" ${target%%/*} "* ]] && continue ;;
    esac
    echo "$file:$line: $folder/ may not include \"$target\"" >&2
    status=1
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$folder" \
             --include='*.h' --include='*.cpp' --include='*.c' --include='*.rc' --include='*.in' || true)
done

[ $status -eq 0 ] && echo "layering: every include points down"
exit $status
