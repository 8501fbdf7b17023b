#!/usr/bin/env bash
# The main job, end to end under Wine: a sample installation of version 1 is
# updated to version 2 from a local update server, the way the product does
# it in the field.
#   1. lays out version 1 (orbil.exe and orbilcore.dll with version
#      resources, Lib\virus.lib with its library header, its version in the
#      registry) around the reference host and the component;
#   2. makes version 2 with `orbil-release pack` from sample/release;
#   3. serves it from a static web server on 127.0.0.1, reached through the
#      proxy settings file, so every URL keeps the update service's host name;
#   4. checks it where it is served with `orbil-release verify`; while the
#      sample program holds orbilcore.dll open, shows `orbil-release explain`
#      for the installation and runs `orbil-host update` (the program set is
#      deferred to the next restart); restarts Wine and prints the versions
#      before and after.
#   tools/run-sample.sh           install what is missing, build, run
#   tools/run-sample.sh --signed  the same as a signed release: the component
#                                 is built with a release key (made once, kept
#                                 in build/sample-keys), the release is signed,
#                                 and a tampered copy of it is refused at the end
set -euo pipefail

signed=0
case "${1:-}" in
  "") ;;
  --signed) signed=1 ;;
  *) echo "usage: tools/run-sample.sh [--signed]" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORBIL_BUILD_DIR:-$root/build}
bin="$build/sample/bin"

say() { printf '\n== %s\n' "$*"; }
fail() { echo "run-sample: $*" >&2; exit 1; }

[ "${ORBIL_SKIP_DEPS:-0}" = 1 ] || "$root/tools/install-deps.sh"
keys="$build/sample-keys"
key_of() { sed -n 's/^public=\([0-9a-f]*\).*/\1/p' "$keys/release.key" 2>/dev/null | head -1; }
build_sample() {  # the release key the component is built with, or nothing
  "$root/tools/cmake-configure.sh" "$build/sample" -S "$root" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DORBIL_BUILD_TESTS=OFF -DORBIL_RELEASE_PUBLIC_KEY="$1" >/dev/null
  cmake --build "$build/sample" -j "$(nproc)" --target orbil-host orbil-release orbil_sample >/dev/null
}
say "building the component, the host, the release tool and the sample"
if [ $signed = 1 ]; then build_sample "$(key_of)"; else build_sample ""; fi

install="$build/sample-install"   # the product's program folder (portable layout)
release="$build/sample-release"   # version 2 as the release engineer has it
served="$build/sample-served"     # what orbil-release pack made of it
state="$build/sample-state"       # the server's port, the holder's stop file
rm -rf "$install" "$release" "$served" "$state"
mkdir -p "$install/Lib" "$install/AppData/Config" "$release" "$state"

export WINEPREFIX="$build/sample-prefix"
export WINEDEBUG=-all
# No Gecko or Mono prompts. The host loads the real zlib1.dll beside it
# rather than Wine's build of the same name (tools/wine-native-zlib.sh).
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
server="" holder=""
cleanup() {
  touch "$state/release.stop" 2>/dev/null || true
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1
"$root/tools/wine-native-zlib.sh" orbil-host.exe orbil-release.exe
win() { winepath -w "$1"; }

if [ $signed = 1 ] && [ -z "$(key_of)" ]; then
  say "a signing key for the sample's releases (kept out of the repository, in $keys)"
  mkdir -p "$keys"
  wine "$bin/orbil-release.exe" keygen "$(win "$keys/release.key")"
  build_sample "$(key_of)"
fi

say "version 1 installed in $install"
cp "$bin/orbil-host.exe" "$bin/orbil-release.exe" "$bin/orbilupd.dll" "$bin/zlib1.dll" "$install/"
cp "$bin/sample/v1/orbil.exe" "$bin/sample/v1/orbilcore.dll" "$install/"
python3 "$root/sample/make_library.py" 1.0.0.0 24000 "$install/Lib/virus.lib"
printf '[protable]\r\nappdata=1\r\n[log]\r\nenable=1\r\n' > "$install/zpd.ini"
wine reg add 'HKLM\Software\Orbil\update' /v virus.lib /d 1.0.0.0 /f >/dev/null 2>&1
versions() { (cd "$install" && wine orbil-release.exe version orbil.exe orbilcore.dll 'Lib\virus.lib'); }
versions

say "version 2 packed with orbil-release"
cp "$root/sample/release/release.ini" "$release/"
cp "$bin/sample/v2/orbil.exe" "$bin/sample/v2/orbilcore.dll" "$release/"
python3 "$root/sample/make_library.py" 2.0.0.5 40000 "$release/virus.lib"
signing=()
[ $signed = 0 ] || signing=(--sign "$(win "$keys/release.key")" --serial 2 --expires 14d)
wine "$install/orbil-release.exe" pack "$(win "$release")" "$(win "$served")" --base-url http://update.orbil.com \
  "${signing[@]}"

# The update server: a static web server for the packed release. The proxy
# settings file sends every request for update.orbil.com to it.
python3 "$root/tools/sample_update_server.py" "$served" "$state/server.port" 2>"$state/server.log" &
server=$!
for _ in $(seq 100); do [ -s "$state/server.port" ] && break; sleep 0.05; done
[ -s "$state/server.port" ] || fail "the local update server did not start"
printf '[proxy]\r\ntype=1\r\nhost=127.0.0.1\r\nport=%s\r\n' "$(cat "$state/server.port")" \
  > "$install/AppData/Config/orbil_proxy.ini"

say "the release checked where it is served (orbil-release verify)"
wine "$install/orbil-release.exe" verify http://update.orbil.com/orbil/quick.pack || fail "the served release has faults"

say "the running product holds orbilcore.dll open"
wine "$install/orbil.exe" hold "$(win "$install/orbilcore.dll")" "$(win "$state/release.stop")" > "$state/holder.out" &
holder=$!
for _ in $(seq 100); do grep -q holding "$state/holder.out" 2>/dev/null && break; sleep 0.05; done
grep -q holding "$state/holder.out" || fail "the sample program could not hold orbilcore.dll"

say "what version 2 takes on this installation (orbil-release explain)"
wine "$install/orbil-release.exe" explain "$(win "$served/orbil/quick.ini")" --app-folder "$(win "$install")"

say "the update, with orbilcore.dll held open"
status=0
wine "$install/orbil-host.exe" update http://update.orbil.com/orbil/quick.pack || status=$?
[ "$status" = 3 ] || fail "orbil-host update ended with exit code $status, not 3 (deferred to the next restart)"

say "after the update, before the restart"
touch "$state/release.stop"
wait "$holder" || true
holder=""
versions

say "after the restart (wineboot -r applies the deferred replacement)"
wineboot -r >/dev/null 2>&1
versions
[ "$(wine "$install/orbil.exe" | tr -d '\r')" = "orbil.exe 2.0.0.0" ] || fail "orbil.exe is not version 2 after the restart"

if [ $signed = 1 ]; then
  say "a tampered copy of the signed release is refused"
  python3 - "$served/orbil/quick.pack" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
data[len(data) // 2] ^= 0x20  # one bit, as a mirror might change it
open(path, "wb").write(bytes(data))
PY
  status=0
  wine "$install/orbil-host.exe" update http://update.orbil.com/orbil/quick.pack || status=$?
  [ "$status" = 1 ] || fail "the tampered release was not refused (exit code $status)"
  grep -a 'signature does not verify' "$install/AppData/Data/Log/update.log" | tail -1
fi
echo
echo "log: $install/AppData/Data/Log/update.log"
