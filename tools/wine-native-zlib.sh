#!/usr/bin/env bash
# Makes the named programs load the zlib1.dll that lies beside them rather
# than Wine's own build of the same name, in the current WINEPREFIX. Only
# these programs are told so: Wine's own programs keep the zlib they need.
#   tools/wine-native-zlib.sh program.exe ...
set -euo pipefail
[ $# -gt 0 ] || exit 0
reg=$(mktemp --suffix=.reg)
trap 'rm -f "$reg"' EXIT
{
  printf 'REGEDIT4\r\n'
  for exe in "$@"; do
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\%s\\DllOverrides]\r\n"zlib1"="native"\r\n' "$exe"
  done
} > "$reg"
wine regedit /S "$(winepath -w "$reg")"
