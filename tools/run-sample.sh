#!/usr/bin/env bash
# The main job: builds the component and the reference host, lays out a
# sample installation (the host, the DLL, zlib1.dll, a portable "zpd.ini"
# with the log on, a proxy settings file) and lets the host work against a
# local update server on 127.0.0.1, all under Wine in a prefix of its own.
#   tools/run-sample.sh     install what is missing, build, run
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORBIL_BUILD_DIR:-$root/build}

[ "${ORBIL_SKIP_DEPS:-0}" = 1 ] || "$root/tools/install-deps.sh"
cmake -S "$root" -B "$build/sample" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DORBIL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build/sample" -j "$(nproc)" --target orbil-host >/dev/null

# The sample installation: the product's program folder, portable layout.
install="$build/sample-install"
rm -rf "$install"
mkdir -p "$install/AppData/Config" "$install/server/sample"
cp "$build/sample/bin/orbil-host.exe" "$build/sample/bin/orbilupd.dll" "$build/sample/bin/zlib1.dll" "$install/"
printf '[protable]\r\nappdata=1\r\n[log]\r\nenable=1\r\n' > "$install/zpd.ini"

# What the update server offers: a packed file and its MD5.
printf 'Orbil sample update payload\r\n' > "$install/server/sample/readme.txt"
python3 -c 'import sys, zlib; open(sys.argv[2], "wb").write(zlib.compress(open(sys.argv[1], "rb").read(), 9))' \
  "$install/server/sample/readme.txt" "$install/server/sample/readme.txt.pack"
md5=$(md5sum "$install/server/sample/readme.txt.pack" | cut -d' ' -f1)

python3 "$root/tools/sample_update_server.py" "$install/server" "$install/server.port" &
server=$!
export WINEPREFIX="$build/sample-prefix"
export WINEDEBUG=-all
# No Gecko or Mono prompts. The host loads the real zlib1.dll beside it
# rather than Wine's build of the same name (tools/wine-native-zlib.sh).
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'kill $server 2>/dev/null || true; wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot -i >/dev/null 2>&1
"$root/tools/wine-native-zlib.sh" orbil-host.exe
for _ in $(seq 50); do [ -s "$install/server.port" ] && break; sleep 0.1; done
port=$(cat "$install/server.port")

# The URL names the update service's own host; the proxy settings file sends
# the request to the local server.
printf '[proxy]\r\ntype=1\r\nhost=127.0.0.1\r\nport=%s\r\n' "$port" > "$install/AppData/Config/orbil_proxy.ini"

host="$install/orbil-host.exe"
wine "$host" eval '1 || 0 && 0'
wine "$host" eval 'fbv("%apppath%\orbilupd.dll", ">=", "1.0.0.0")'
wine "$host" download "http://update.orbil.com/sample/readme.txt.pack" "$(winepath -w "$install/readme.txt")" --pack --md5 "$md5"
cmp "$install/readme.txt" "$install/server/sample/readme.txt" && echo "sample: readme.txt installed and intact"
wine "$host" download "http://update.example.net/sample/readme.txt" "$(winepath -w "$install/refused.txt")" || \
  echo "sample: a host outside the accepted domains was refused"
# One forced check on the worker thread, then Stop and Wait.
wine "$host" check quick --timeout 5 || echo "sample: the quick check ended with exit code $?"
echo "log: $install/AppData/Data/Log/update.log"
