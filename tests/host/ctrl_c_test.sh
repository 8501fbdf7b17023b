#!/usr/bin/env bash
# Ctrl+C as a user presses it: orbil-host watch runs the worker thread until
# the console's Ctrl+C (Wine turns SIGINT into it), then stops it with Stop
# and Wait and ends with exit code 0. The installation is one of its own,
# whose proxy settings send every request to a port where nothing listens.
#   tests/host/ctrl_c_test.sh BIN_FOLDER
set -euo pipefail
bin=$1
work=$(mktemp -d)
host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill -KILL "$host_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/AppData/Config"
cp "$bin/orbil-host.exe" "$bin/orbilupd.dll" "$bin/zlib1.dll" "$work/"
printf '[protable]\r\nappdata=1\r\n' > "$work/zpd.ini"
printf '[proxy]\r\ntype=1\r\nhost=127.0.0.1\r\nport=9\r\n' > "$work/AppData/Config/orbil_proxy.ini"

cd "$work"
wine ./orbil-host.exe watch > out.txt 2> err.txt &
host_pid=$!
for _ in $(seq 300); do
  grep -q '^watching the scheduled checks' out.txt 2>/dev/null && break
  sleep 0.1
done
grep -q '^watching the scheduled checks' out.txt || { echo "watch never started:"; cat out.txt err.txt; exit 1; }

kill -INT "$host_pid"
status=0
for _ in $(seq 300); do
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$host_pid" 2>/dev/null; then
  echo "orbil-host watch did not end within 30 seconds of Ctrl+C"
  exit 1
fi
wait "$host_pid" || status=$?
host_pid=
cat out.txt
[ "$status" -eq 0 ] || { echo "exit code $status, expected 0"; cat err.txt; exit 1; }
grep -q '^Ctrl+C: stopping the worker thread$' out.txt
grep -q '^stopped$' out.txt
echo "ctrl-c: watch stopped cleanly"
