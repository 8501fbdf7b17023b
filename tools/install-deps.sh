#!/usr/bin/env bash
# Installs what building and testing need on Debian, when it is missing:
# CMake and Ninja, mingw-w64 for i686 (posix threads), Wine with 32-bit
# support, zlib for the target, GoogleTest sources, clang for the sanitizer
# and fuzz runs with a native zlib for the pack decoder's fuzz target, and
# the signing tools for the test fixtures.
set -euo pipefail

packages=(
  cmake make ninja-build python3
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  libz-mingw-w64 libz-mingw-w64-dev
  wine wine64 wine32:i386
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev zlib1g-dev
  osslsigncode openssl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
echo "installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
