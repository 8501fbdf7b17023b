#!/usr/bin/env bash
# Runs a test program's "OnAFullDisk" cases with a file system that fills
# up: a small tmpfs mounted inside a private mount namespace, so nothing
# outside sees it. Its Windows path is in ORBIL_FULL_DISK_FOLDER.
#
# Wine's server opens the files for its programs, so it has to run inside
# that namespace too: the program runs on an overlay of the prefix (new
# writes go to a tmpfs layer and vanish), which makes Wine start a server of
# its own there while the prefix itself stays untouched.
#
#   run_full_disk_test.sh <test.exe> <work folder> [size of the tmpfs, default 64k]
# Exit 77 (skipped) when this machine does not permit a mount namespace.
set -euo pipefail

exe=$1
work=$2
size=${3:-64k}
prefix=${WINEPREFIX:-$HOME/.wine}

if [ "$(id -u)" -eq 0 ]; then unshare_args=(-m); else unshare_args=(-r -m); fi
if ! unshare "${unshare_args[@]}" true 2>/dev/null; then
  echo "SKIP: mount namespaces are not permitted here (unshare ${unshare_args[*]})"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/small" "$work/layer" "$work/prefix"
folder=$(winepath -w "$work/small" 2>/dev/null)

status=0
output=$(ORBIL_FULL_DISK_FOLDER=$folder unshare "${unshare_args[@]}" bash -c '
  set -e
  work=$0 prefix=$1 exe=$2 size=$3
  mount -t tmpfs -o "size=$size" orbil-full-disk "$work/small"
  mount -t tmpfs orbil-layer "$work/layer"
  mkdir "$work/layer/upper" "$work/layer/scratch"
  if ! mount -t overlay orbil-prefix \
      -o "lowerdir=$prefix,upperdir=$work/layer/upper,workdir=$work/layer/scratch" "$work/prefix"; then
    echo "SKIP: no overlay of the Wine prefix here"
    exit 77
  fi
  export WINEPREFIX=$work/prefix
  wine "$exe" --gtest_filter="*OnAFullDisk*" 2>&1 || true
  wineserver -k || true
' "$work" "$prefix" "$exe" "$size" | grep -v ':err:') || status=$?
echo "$output"
grep -q '^SKIP:' <<<"$output" && exit 77
# The cases must have run, every one of them, and none skipped.
grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.' <<<"$output" && ! grep -q '^\[  FAILED  \]' <<<"$output" &&
  ! grep -q 'SKIPPED' <<<"$output"
