#!/usr/bin/env bash
# Runs the runtime bootstrap probe under Wine (which has no WebView2 runtime) against a loopback
# HTTP server that serves a stand-in installer. Exit 77 (skipped) without the Windows build.
#
#   runtime_bootstrap_under_wine.sh BUILD-WINDOWS-BIN-DIR
set -uo pipefail
bin=${1:?usage: runtime_bootstrap_under_wine.sh BIN-DIR}
here=$(cd "$(dirname "$0")" && pwd)

missing_status=77
[ "${PELNOR_WINE_REQUIRED:-0}" = 1 ] && missing_status=1
for program in runtime_bootstrap_probe.exe installer_recorder.exe; do
    if [ ! -f "$bin/$program" ]; then
        echo "No $bin/$program (cmake --preset windows && cmake --build --preset windows)."
        exit "$missing_status"
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pelnor-bootstrap.XXXXXX") || exit 1
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/served"
cp "$bin/installer_recorder.exe" "$work/served/WebView2Installer.exe"

# Port 0: the system picks a free port, which the server prints.
python3 -u -m http.server --bind 127.0.0.1 --directory "$work/served" 0 >"$work/server.log" 2>&1 &
server_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/.*port \([0-9][0-9]*\).*/\1/p' "$work/server.log" | head -n1)
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "The loopback server did not start:"; cat "$work/server.log"
    exit 1
fi

"$here/../../scripts/run-under-wine.sh" "$bin/runtime_bootstrap_probe.exe" \
    "http://127.0.0.1:$port/WebView2Installer.exe"
status=$?
echo "server log:"; cat "$work/server.log"
exit "$status"
