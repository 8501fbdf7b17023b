#!/usr/bin/env bash
# The folders read top-down: a file may include its own folder and the
# folders below it, never one above. Fails, naming each offending line, when
# an include points up (or sideways between manifest/ and transfer/, or
# between foundation's formats/ and digests/).
#   tests/check_layers.sh [repository root]
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root"

# What each folder may include besides itself. foundation/ is kept in
# drawers that are layers of their own, base/ at the bottom; a folder above
# foundation/ may include any drawer. The public header (orbilupd.h) may be
# included anywhere; the generated settings header only by foundation/base,
# which reads it for everybody else.
foundation="foundation/base foundation/formats foundation/digests foundation/files foundation/trust"
declare -A allowed=(
  [foundation/base]=""
  [foundation/formats]="foundation/base"
  [foundation/digests]="foundation/base"
  [foundation/files]="foundation/base foundation/formats"
  [foundation/trust]="foundation/base foundation/files"
  [product]="$foundation"
  [manifest]="$foundation product"
  [transfer]="$foundation product"
  [engine]="$foundation product manifest transfer"
  [core]="$foundation product manifest transfer engine"
  [release]="$foundation product manifest transfer engine"
  [host]=""
  [include]=""
)

# The layer a target of an include lies in: its folder, or for foundation/
# its drawer. Set in $layer rather than printed: a subshell for each of the
# tree's includes takes seconds.
layer_of() {
  case "$1" in
    foundation/*/*) local rest=${1#foundation/}; layer="foundation/${rest%%/*}" ;;
    */*) layer=${1%%/*} ;;
    *) layer="" ;;
  esac
}

include_line='#[[:space:]]*include[[:space:]]+"([^"]*)"'

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  ok=" $folder ${allowed[$folder]} "
  while IFS=: read -r file line text; do
    [[ "$text" =~ $include_line ]] && target=${BASH_REMATCH[1]}
    layer_of "$target"
    case "$target" in
      orbilupd.h) continue ;;
      orbil_build_settings.h) [ "$folder" = foundation/base ] && continue ;;
      */*) [[ "$ok" == *" $layer "* ]] && continue ;;
    esac
    echo "$file:$line: $folder/ may not include \"$target\"" >&2
    status=1
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$folder" \
             --include='*.h' --include='*.cpp' --include='*.c' --include='*.rc' --include='*.in' || true)
done

# Every file of foundation/ sits in a drawer.
for file in foundation/*; do
  case "$file" in foundation/CMakeLists.txt) continue ;; esac
  [ -d "$file" ] && [[ " $foundation " == *" $file "* ]] && continue
  echo "$file: foundation/ keeps its files in the drawers ($foundation)" >&2
  status=1
done

[ $status -eq 0 ] && echo "layering: every include points down"
exit $status
