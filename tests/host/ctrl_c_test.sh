#!/usr/bin/env bash
# Ctrl+C as a user presses it: orbil-host watch runs the worker thread until
# the console's Ctrl+C (Wine turns SIGINT into it), then stops it with Stop
# and Wait and ends with exit code 0. The installation is one of its own,
# whose proxy settings send every request to a port where nothing listens.
# Then orbil-host update, stopped by Ctrl+C while a server drips its manifest
# one byte at a time: the run ends at once as cancelled (exit code 4).
#   tests/host/ctrl_c_test.sh BIN_FOLDER
set -euo pipefail
bin=$1
work=$(mktemp -d)
host_pid=
server_pid=
cleanup() {
  [ -n "$host_pid" ] && kill -KILL "$host_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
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

# The dripping server: answers any request with a long body, one byte every
# 19 seconds.
python3 - "$work/drip.port" <<'PY' &
import socket, sys, threading, time
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(4)
open(sys.argv[1], "w").write(str(server.getsockname()[1]))
def answer(connection):
    try:
        connection.recv(65536)
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")
        while True:
            time.sleep(19)
            connection.sendall(b"x")
    except OSError:
        pass
while True:
    connection, _ = server.accept()
    threading.Thread(target=answer, args=(connection,), daemon=True).start()
PY
server_pid=$!
for _ in $(seq 100); do [ -s "$work/drip.port" ] && break; sleep 0.05; done
printf '[proxy]\r\ntype=1\r\nhost=127.0.0.1\r\nport=%s\r\n' "$(cat "$work/drip.port")" > "$work/AppData/Config/orbil_proxy.ini"

wine ./orbil-host.exe update http://update.orbil.com/orbil/quick.pack > out.txt 2> err.txt &
host_pid=$!
for _ in $(seq 300); do
  grep -q 'downloading the manifest' out.txt 2>/dev/null && break
  sleep 0.1
done
grep -q 'downloading the manifest' out.txt || { echo "update never began:"; cat out.txt err.txt; exit 1; }
sleep 0.5  # the request is on its way
kill -INT "$host_pid"
for _ in $(seq 50); do
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$host_pid" 2>/dev/null; then
  echo "orbil-host update did not end within 5 seconds of Ctrl+C during a download"
  exit 1
fi
status=0
wait "$host_pid" || status=$?
host_pid=
cat out.txt
[ "$status" -eq 4 ] || { echo "exit code $status, expected 4 (cancelled)"; cat err.txt; exit 1; }
echo "ctrl-c: update stopped at once during a download"
