#!/usr/bin/env bash
# Makes the signing keys of the signed-release tests with openssl, in the
# file format orbil-release reads (public=X then Y, private=d, in hexadecimal):
# release.key, the key the test build of the component trusts, and other.key,
# a key it does not. Prints release.key's public key. Keys already made are
# kept, so reconfiguring does not rebuild everything.
#   make_test_keys.sh OPENSSL FOLDER
set -euo pipefail
openssl=$1
folder=$2
mkdir -p "$folder"

hex_of() {  # the hexadecimal bytes after "$1:" in openssl's text, colons and blanks dropped
  sed -n "/^$1:/,/^[A-Za-z]/p" | sed '1d;$d' | tr -d ' :\n'
}

make_key() {
  local key=$1
  [ -s "$key" ] && return 0
  local pem text priv pub
  pem=$(mktemp)
  "$openssl" ecparam -name prime256v1 -genkey -noout -out "$pem"
  text=$("$openssl" ec -in "$pem" -text -noout 2>/dev/null)
  rm -f "$pem"
  priv=$(hex_of priv <<<"$text")
  pub=$(hex_of pub <<<"$text")
  priv=$(printf '%064s' "$priv" | tr ' ' 0)
  priv=${priv: -64}
  pub=${pub#04}
  [ ${#priv} -eq 64 ] && [ ${#pub} -eq 128 ] || { echo "make_test_keys: unexpected openssl output" >&2; exit 1; }
  printf '; a signing key for the tests only\r\npublic=%s\r\nprivate=%s\r\n' "$pub" "$priv" > "$key.tmp"
  mv "$key.tmp" "$key"
}

make_key "$folder/release.key"
make_key "$folder/other.key"
sed -n 's/^public=\([0-9a-f]*\).*/\1/p' "$folder/release.key"
