#!/usr/bin/env bash
# The DLL exports exactly CreateObject and needs nothing beside it but the
# system's own libraries.
#   check_dll_interface.sh OBJDUMP DLL
set -euo pipefail
objdump=$1
dll=$2
dump=$("$objdump" -p "$dll")

system_dlls='^(kernel32|advapi32|user32|shell32|shlwapi|ole32|oleaut32|version|wininet|winhttp|crypt32|bcrypt|imagehlp|wintrust|ws2_32|msvcrt|ntdll)\.dll$'
status=0
while read -r name; do
  lower=$(echo "$name" | tr 'A-Z' 'a-z')
  if ! [[ $lower =~ $system_dlls ]]; then
    echo "imports a library that is not part of Windows: $name"
    status=1
  fi
done < <(echo "$dump" | sed -n 's/^\s*DLL Name: //p')

exports=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p')
if [ "$exports" != "CreateObject" ]; then
  echo "exports are not exactly CreateObject:"
  echo "$exports"
  status=1
fi
[ $status -eq 0 ] && echo "orbilupd.dll: exports CreateObject, imports only system libraries"
exit $status
