#!/usr/bin/env bash
# The Windows program built from the loopback test tenant, under Wine (which has no WebView2
# runtime): a loopback HTTP server serves the stand-in installer on the port the tenant names, a
# private Xvfb shows the boxes, and adapter_tests.exe (in the same Wine prefix) starts the
# program, answers the boxes and checks what happened. The test tenant's port is fixed, so the
# whole test runs in a private network namespace, where nothing else can hold it.
# Exit 77 (skipped) without the Windows build.
#
#   runtime_install_under_wine.sh BUILD-WINDOWS-BIN-DIR TEST-TENANT-JSON
set -uo pipefail
bin=${1:?usage: runtime_install_under_wine.sh BIN-DIR TENANT-JSON}
tenant=${2:?usage: runtime_install_under_wine.sh BIN-DIR TENANT-JSON}
here=$(cd "$(dirname "$0")" && pwd)

missing_status=77
[ "${PELNOR_WINE_REQUIRED:-0}" = 1 ] && missing_status=1
for program in adapter_tests.exe installer_recorder.exe loopback-tenant/pelnor.exe; do
    if [ ! -f "$bin/$program" ]; then
        echo "No $bin/$program (cmake --preset windows && cmake --build --preset windows)."
        exit "$missing_status"
    fi
done

if [ -z "${PELNOR_PRIVATE_NETWORK:-}" ]; then
    exec env PELNOR_PRIVATE_NETWORK=1 unshare -n -m --propagation private "$0" "$@"
fi
ip link set lo up || exit 1

# Where the tenant's address points: the server's port and the file's path.
read -r port path < <(python3 - "$tenant" <<'PY'
import json, sys, urllib.parse
address = urllib.parse.urlsplit(json.load(open(sys.argv[1]))["scrambled"]["runtime_installer_address"])
assert address.hostname == "127.0.0.1", address
print(address.port, address.path)
PY
) || exit 1
[ -n "$port" ] && [ -n "$path" ] || { echo "No loopback address in $tenant"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pelnor-runtime-install.XXXXXX") || exit 1
server_pid= xvfb_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/served/$(dirname "$path")"
cp "$bin/installer_recorder.exe" "$work/served/$path"

python3 -u -m http.server --bind 127.0.0.1 --directory "$work/served" "$port" \
    >"$work/server.log" 2>&1 &
server_pid=$!
# Xvfb picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 100); do
    [ -z "$display" ] && display=$(head -n1 "$work/display" 2>/dev/null)
    if [ -n "$display" ] && grep -q "port $port" "$work/server.log"; then break; fi
    sleep 0.1
done
if [ -z "$display" ] || ! grep -q "port $port" "$work/server.log"; then
    echo "The loopback server or Xvfb did not start:"; cat "$work/server.log" "$work/xvfb.log"
    exit 1
fi

PELNOR_WINE_DISPLAY=":$display" PELNOR_TEST_DISPLAY=":$display" PELNOR_TEST_INSTALLER_SERVED=1 \
    "$here/../../scripts/run-under-wine.sh" "$bin/adapter_tests.exe" \
    --gtest_filter=RuntimeInstallTest.*
status=$?
echo "server log:"; cat "$work/server.log"
if [ "$status" -eq 0 ] && ! grep -q "\"GET $path HTTP/1.[01]\" 200" "$work/server.log"; then
    echo "The installer was not fetched from the loopback server."
    status=1
fi
exit "$status"
