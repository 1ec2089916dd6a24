#!/usr/bin/env bash
# The .deb as a user gets it: unpacked into a throw-away root (with what the package manager's
# desktop trigger does), the build and source trees hidden, a fresh home. Checks the command
# line manners without a display, the system-wide scheme registration, and that a demo link
# opened through xdg-open starts the installed player, which shows the content.
#
#   installed_package_test.sh BUILD_DIR SOURCE_DIR ARTEFACT_DIR
set -euo pipefail

build=$(realpath "$1")
source=$(realpath "$2")
artefacts=${3:-}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ -z "${PELNOR_PACKAGE_TEST_INSIDE:-}" ]; then
  deb=$(ls "$build"/packages/*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || fail "no .deb in $build/packages (the package_build test makes it)"
  work=$(mktemp -d /tmp/pelnor-package-test.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  # Everything the test needs from the build, copied out before the build tree is hidden.
  cp "$deb" "$work/player.deb"
  cp "$build/bin/tavlin-demo-service" "$work/"
  cp "$0" "$work/test.sh"
  mkdir -p "$artefacts"
  # A private mount namespace where the source and build trees are empty folders.
  export PELNOR_PACKAGE_TEST_INSIDE=1
  status=0
  if unshare -m --propagation private true 2>/dev/null; then
    unshare -m --propagation private bash -c '
      mount -t tmpfs none "$2"
      mount -t tmpfs none "$3" 2>/dev/null || true  # inside the source tree: already hidden
      exec bash "$1/test.sh" "$1" "$2"' _ "$work" "$source" "$build" || status=$?
  else
    echo "note: no private mount namespace; the build tree stays visible" >&2
    bash "$work/test.sh" "$work" "$source" || status=$?
  fi
  cp -r "$work/artefacts/." "$artefacts/" 2>/dev/null || true
  exit $status
fi

# Inside: $1 is the work folder with the copied files; screenshots go to its artefacts/.
work=$build
artefacts=$work/artefacts
mkdir -p "$artefacts"
[ -z "$(ls -A "$source" 2>/dev/null)" ] || echo "note: the source tree is still visible" >&2
root=$work/root
pids=()
groups=()
cleanup() {
  for group in "${groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

dpkg-deb -x "$work/player.deb" "$root"
depends=$(dpkg-deb -f "$work/player.deb" Depends)
echo "Depends: $depends"
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4 libssl3 libcups2 libpoppler-glib8; do
  grep -q "$library" <<< "$depends" || fail "Depends lacks $library"
done
# The desktop trigger of the package manager builds the MIME cache of the entries.
update-desktop-database "$root/usr/share/applications"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_DIRS=$root/usr/share XDG_CONFIG_DIRS=$work/etc-xdg
export PATH=$root/usr/bin:$PATH
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_DIRS"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

# Command-line manners: print and end, no display needed.
out=$(pelnor --version) || fail "pelnor --version failed"
grep -q '^pelnor [0-9]' <<< "$out" || fail "pelnor --version printed: $out"
out=$(pelnor --help) || fail "pelnor --help failed"
grep -q '^Usage: pelnor' <<< "$out" || fail "pelnor --help printed: $out"
out=$(tavlin-tool --version) || fail "tavlin-tool --version failed"
grep -q '^tavlin-tool [0-9]' <<< "$out" || fail "tavlin-tool --version printed: $out"
if pelnor 2>/dev/null; then fail "pelnor without a display and without options succeeded"; fi

# The system-wide registration answers before the program ever ran for this user.
handler=$(xdg-mime query default x-scheme-handler/pelnor)
[ "$handler" = "tavlin-pelnor.desktop" ] || fail "scheme handler is '$handler'"

# The demo platform service on a free port, and a link to a lesson page on it.
"$work/tavlin-demo-service" --port 0 --log "$work/requests.log" > "$work/service.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^Listening on' "$work/service.out" && break; sleep 0.1; done
origin=$(sed -n 's/^Listening on //p' "$work/service.out" | head -n 1)
[ -n "$origin" ] || fail "the demo service did not start: $(cat "$work/service.out")"
link=$(tavlin-tool link make --token demo-student-0142 --id lesson-page --domain "$origin")

# A private X server on a free display.
exec 3> "$work/display"
# -noreset: without it the server resets whenever its last client leaves (the probe below,
# xdg-open's own queries) and refuses a client that comes during the reset.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")
# The server answers before anything is started on it.
for _ in $(seq 100); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry > /dev/null 2>&1 ||
  fail "the X server on $DISPLAY does not answer (Xvfb log: $(cat "$work/xvfb.log"))"

# In a process group of its own: xdg-open, the player it starts and the player's helpers.
setsid xdg-open "$link" > "$work/player.log" 2>&1 &
groups+=($!)

# The content: the lesson page reaches the service, and the window names the lesson.
window=""
for _ in $(seq 120); do
  if grep -q '/lessons/intro.html' "$work/requests.log" 2>/dev/null; then
    window=$(xdotool search --name 'Lesson 2: Reading timetables' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
  fi
  sleep 0.5
done
if [ -z "$window" ]; then
  import -window root "$artefacts/no-player-window.png" 2>/dev/null || true
  fail "no player window with the lesson (log: $(cat "$work/player.log"))
requests: $(cut -c1-160 "$work/requests.log" 2>/dev/null | tail -n 20)
windows: $(xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | head -n 10)
processes: $(ps -o pid,stat,etime,args -s "${groups[0]}" 2>/dev/null | cut -c1-160)
display: $DISPLAY, Xvfb $(kill -0 "${pids[1]}" 2>/dev/null && echo running || echo gone), log: $(cat "$work/xvfb.log")"
fi
sleep 3  # the loader fades
import -window root "$artefacts/installed-player.png"
title=$(xdotool getwindowname "$window")
echo "Window title: $title"

# The running player is the installed one, and its environment has no browser variables of
# another platform.
pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
[ -n "$pid" ] || fail "the player window names no process"
exe=$(readlink "/proc/$pid/exe")
[[ "$exe" == "$root/usr/lib/pelnor/pelnor" ]] || fail "the player runs from $exe"
if tr '\0' '\n' < "/proc/$pid/environ" | grep -q '^WEBVIEW2_'; then
  fail "the player's environment holds WEBVIEW2_ variables"
fi

# The page shows the lesson, not only the black waiting screen: count the colours.
colours=$(convert "$artefacts/installed-player.png" -format '%k' info:)
echo "Colours on screen: $colours"
[ "$colours" -gt 50 ] || fail "the screen shows almost nothing ($colours colours)"

# The start registered the user's own handler beside the system one; no second menu entry.
[ -f "$XDG_DATA_HOME/applications/tavlin-pelnor.desktop" ] || fail "no per-user registration"
desktop-file-validate "$XDG_DATA_HOME/applications/tavlin-pelnor.desktop" ||
  fail "the per-user scheme entry is not a valid desktop entry"
[ ! -e "$XDG_DATA_HOME/applications/net.nortwise.tavlin.pelnor.desktop" ] ||
  fail "a per-user menu entry beside the system-wide one"

kill "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
echo "PASS"
