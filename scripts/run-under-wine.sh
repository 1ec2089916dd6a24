#!/usr/bin/env bash
# Runs a Windows program under Wine in a fresh, private Wine prefix, and removes it afterwards.
#
#   scripts/run-under-wine.sh build-windows/bin/unit_tests.exe [--gtest_filter=...]
#
# Exits with the program's exit status, or 77 (a skipped test for CTest) when the program or Wine
# is missing; with PELNOR_WINE_REQUIRED=1 (the test command sets it) a missing one is a failure. The prefix, and the home and XDG folders Wine writes menu entries and caches to,
# live in one temporary folder, so nothing outside it is touched. No display is used, unless
# PELNOR_WINE_DISPLAY names one (a private Xvfb of the windowed tests).
set -uo pipefail

program=${1:?usage: run-under-wine.sh PROGRAM.exe [ARGUMENTS...]}
shift
wine=${PELNOR_WINE:-/usr/lib/wine/wine64}

missing_status=77
[ "${PELNOR_WINE_REQUIRED:-0}" = 1 ] && missing_status=1
if [ ! -f "$program" ]; then
    echo "No Windows build at $program (cmake --preset windows && cmake --build --preset windows)."
    exit "$missing_status"
fi
if [ ! -x "$wine" ]; then
    echo "No Wine at $wine (scripts/setup.sh installs it)."
    exit "$missing_status"
fi
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver=wineserver

root=$(mktemp -d "${TMPDIR:-/tmp}/pelnor-wine.XXXXXX") || exit 1
cleanup() {
    # A server still up (the program hung or was stopped) would keep files open in the prefix.
    WINEPREFIX="$root/prefix" "$wineserver" -k 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

mkdir -p "$root/prefix" "$root/home"
export WINEPREFIX="$root/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share"
export XDG_CACHE_HOME="$root/home/.cache"
unset DISPLAY WAYLAND_DISPLAY
[ -n "${PELNOR_WINE_DISPLAY:-}" ] && export DISPLAY="$PELNOR_WINE_DISPLAY"

"$wine" "$program" "$@"
status=$?

if [ "$status" -eq 0 ]; then
    # Wait for the prefix's server to end once the program's last process is gone; bounded,
    # since a lingering Wine process would otherwise keep it up.
    timeout 60 "$wineserver" -w || echo "Wine server still running after 60 s; stopped."
else
    # After a crash Wine's debugger may linger: end everything at once (the trap waits no more).
    "$wineserver" -k 2>/dev/null
fi
exit "$status"
