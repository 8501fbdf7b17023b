#!/usr/bin/env bash
# Builds the signed test files of the publisher check from one unsigned DLL:
# a throw-away certificate authority (root and two issuing CAs), code-signing
# certificates under it, and Authenticode-signed copies of the DLL; then,
# under the same authority, copies of further images (the doubles of the
# product's handler DLLs and a program that actions start).
#   make_signed_fixtures.sh OPENSSL OSSLSIGNCODE PAYLOAD_DLL OUT_DIR WORK_DIR [IMAGE...]
# OUT_DIR receives:
#   trusted.dll         signed by "Orbil Fixture Publisher"
#   case_variant.dll    signed by "ORBIL FIXTURE PUBLISHER" (same name, other case)
#   untrusted.dll       signed by "Fixture Stranger Ltd."
#   issuer_trusted.dll  signed by "Fixture Stranger Ltd." through an issuing CA
#                       named "Orbil Fixture Publisher"
#   tampered.dll        trusted.dll with one code byte flipped after signing
#   unsigned.dll        the DLL as linked
# and for every IMAGE, under its own file name:
#   trusted/NAME        signed by "Orbil Fixture Publisher"
#   untrusted/NAME      signed by "Fixture Stranger Ltd."
#   unsigned/NAME       the image as linked
# The tests name the same certificates; keep both in step.
set -euo pipefail

openssl=$1
osslsigncode=$2
payload=$3
out=$4
work=$5
shift 5

rm -rf "$work"
mkdir -p "$work" "$out" "$out/trusted" "$out/untrusted" "$out/unsigned"
cd "$work"

cat > ext.cnf <<'CNF'
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always

[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
CNF

serial=100

new_key() {
  "$openssl" genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1.key"
}

# issue NAME SUBJECT ISSUER SECTION
issue() {
  new_key "$1"
  "$openssl" req -new -key "$1.key" -subj "$2" -out "$1.csr"
  serial=$((serial + 1))
  "$openssl" x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -set_serial "$serial" \
    -days 3650 -sha256 -extfile ext.cnf -extensions "$4" -out "$1.pem" 2>/dev/null
}

new_key root
"$openssl" req -new -key root.key -subj "/C=US/O=Orbil Fixture/CN=Orbil Fixture Root CA" -out root.csr
"$openssl" x509 -req -in root.csr -signkey root.key -set_serial "$serial" -days 3650 -sha256 \
  -extfile ext.cnf -extensions ca -out root.pem 2>/dev/null

issue issuing "/C=US/O=Orbil Fixture/CN=Orbil Fixture Issuing CA" root ca
issue named_issuer "/C=US/O=Orbil Fixture Issuers/CN=Orbil Fixture Publisher" root ca

issue trusted "/C=US/O=Orbil Fixture/CN=Orbil Fixture Publisher" issuing signer
issue case_variant "/C=US/O=Orbil Fixture/CN=ORBIL FIXTURE PUBLISHER" issuing signer
issue untrusted "/C=US/O=Fixture Stranger/CN=Fixture Stranger Ltd." issuing signer
issue issuer_trusted "/C=US/O=Fixture Stranger/CN=Fixture Stranger Ltd." named_issuer signer

# sign CERT ISSUER INPUT OUTPUT: the signature carries the whole chain, root included.
sign() {
  cat "$1.pem" "$2.pem" root.pem > "$1.chain.pem"
  rm -f "$4"
  "$osslsigncode" sign -certs "$1.chain.pem" -key "$1.key" -h sha256 -n "Orbil signing fixture" \
    -in "$3" -out "$4" > /dev/null
}

sign trusted issuing "$payload" "$out/trusted.dll"
sign case_variant issuing "$payload" "$out/case_variant.dll"
sign untrusted issuing "$payload" "$out/untrusted.dll"
sign issuer_trusted named_issuer "$payload" "$out/issuer_trusted.dll"
cp "$payload" "$out/unsigned.dll"

for image in "$@"; do
  name=$(basename "$image")
  sign trusted issuing "$image" "$out/trusted/$name"
  sign untrusted issuing "$image" "$out/untrusted/$name"
  cp "$image" "$out/unsigned/$name"
done

# Flip the first byte of the first section's raw data: it lies inside the
# signed image hash, so the signature stays in place but no longer matches.
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
cp "$out/trusted.dll" "$out/tampered.dll"
pe=$(u32 "$out/tampered.dll" 60)
optional_size=$(u16 "$out/tampered.dll" $((pe + 20)))
first_section=$((pe + 24 + optional_size))
raw_data=$(u32 "$out/tampered.dll" $((first_section + 20)))
byte=$(od -An -tu1 -j "$raw_data" -N1 "$out/tampered.dll" | tr -d ' ')
printf "\\$(printf '%03o' $((byte ^ 0xFF)))" |
  dd of="$out/tampered.dll" bs=1 seek="$raw_data" count=1 conv=notrunc status=none
