#!/usr/bin/env bash
# Sets up, builds and runs the player's main job on the built-in demo tenant: the demo platform
# service on loopback and the player's init screen on its portal.
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) the player stays open until you close it.
# Without one, the player runs on a private Xvfb screen for a while, a screenshot is saved to
# build/demo-screenshot.png, and everything is stopped again.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset default
cmake --build --preset default

bin=build/bin
port=$(grep -o '"demo_port": *[0-9]*' tenants/demo.json | grep -o '[0-9]*$')
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/tavlin-demo-service" --port "$port" --log "$work/requests.log" --print-links > "$work/service.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q '^Listening on' "$work/service.out" && break; sleep 0.1; done
if ! grep -q '^Listening on' "$work/service.out"; then
  cat "$work/service.out" >&2
  echo "The demo platform service did not start (is port $port in use?)." >&2
  exit 1
fi
echo "Demo platform service: $(head -n 1 "$work/service.out" | cut -d' ' -f3)"
echo "Open a demo link in the player with:  $bin/pelnor '<link>'   (links: $bin/tavlin-demo-service --print-links, or the portal's course page)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/pelnor"
  exit $?
fi

# No display: a private X server, the init screen for a few seconds, and a screenshot.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$bin/pelnor" &
player=$!
pids+=($player)
sleep 12
import -window root build/demo-screenshot.png
echo "Screenshot of the init screen: build/demo-screenshot.png"
echo "Requests the portal received from the player: $(wc -l < "$work/requests.log")"
kill "$player" 2>/dev/null || true
