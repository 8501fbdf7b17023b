#!/usr/bin/env bash
# Downloads over https from a local TLS server whose certificate names an
# accepted host, once with a certificate from a CA that the system trusts and
# once from an unknown CA (which must fail).
#
# The host name exists only inside a private mount namespace: /etc/hosts is
# bind-mounted over with a copy that adds the test host. The test itself puts
# the trusted CA in the current user's root store of the prefix while it
# runs (ORBIL_HTTPS_CA). Nothing outside changes.
#
#   run_https_test.sh <test_transfer.exe> <work folder>
# Exit 77 (skipped) when this machine does not permit a mount namespace.
set -euo pipefail

exe=$1
work=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
host=files.orbil.com
body="secure body over TLS"

if [ "$(id -u)" -eq 0 ]; then unshare_args=(-m); else unshare_args=(-r -m); fi
if ! unshare "${unshare_args[@]}" true 2>/dev/null; then
  echo "SKIP: mount namespaces are not permitted here (unshare ${unshare_args[*]})"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work"

make_ca() {  # name
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orbil $1 Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$1-ca.key" -out "$1-ca.crt" 2>/dev/null
}
make_server_cert() {  # ca name
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$host" -keyout "$1-server.key" -out "$1-server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' \
    "$host" >"$1-server.ext"
  openssl x509 -req -in "$1-server.csr" -CA "$1-ca.crt" -CAkey "$1-ca.key" -CAcreateserial -days 2 \
    -extfile "$1-server.ext" -out "$1-server.crt" 2>/dev/null
}
make_ca trusted
make_ca unknown
make_server_cert trusted
make_server_cert unknown

openssl x509 -in trusted-ca.crt -outform DER -out trusted-ca.der
{ cat /etc/hosts; echo "127.0.0.1 $host"; } >hosts

servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

start_server() {  # ca name -> prints port
  python3 "$here/https_server.py" "$1-server.crt" "$1-server.key" "$body" >"$1-port" 2>"$1-server.log" &
  servers+=($!)
  for _ in $(seq 100); do
    [ -s "$1-port" ] && break
    sleep 0.1
  done
  [ -s "$1-port" ] || { echo "the $1 TLS server did not start"; cat "$1-server.log"; exit 1; }
}
start_server trusted
start_server unknown
trusted_url="https://$host:$(head -n1 trusted-port)/orbil/secure.pack"
unknown_url="https://$host:$(head -n1 unknown-port)/orbil/secure.pack"

export ORBIL_HTTPS_BODY="$body" ORBIL_HTTPS_CA=trusted-ca.der
run_case() {  # url expect
  ORBIL_HTTPS_URL=$1 ORBIL_HTTPS_EXPECT=$2 unshare "${unshare_args[@]}" bash -c '
    set -e
    mount --bind "$0/hosts" /etc/hosts
    exec wine "$1" --gtest_filter="*HttpsDownload*" 2>&1
  ' "$work" "$exe"
}

# Both stacks must have run the case, not skipped it.
check_case() {  # title url expect
  echo "== $1: $2"
  local output
  output=$(run_case "$2" "$3" | grep -v ':err:' || true)
  echo "$output"
  grep -q '^\[  PASSED  \] 2 tests' <<<"$output" && ! grep -q 'SKIPPED' <<<"$output"
}

status=0
check_case "certificate from a trusted CA" "$trusted_url" ok || status=1
check_case "certificate from an unknown CA" "$unknown_url" fail || status=1
exit $status
