#!/usr/bin/env bash
# Remakes the demo's sample media (committed, so the build needs neither tool):
# sample.webm with gst-launch-1.0 (Debian: gstreamer1.0-tools, plus the VP8 and Matroska plug-ins
# that WebKitGTK already pulls in), handout.pdf with make_handout.py (plain Python 3).
set -euo pipefail
cd "$(dirname "$0")"
gst-launch-1.0 -q videotestsrc num-buffers=288 pattern=smpte \
  ! video/x-raw,width=320,height=180,framerate=24/1 \
  ! textoverlay text="Tavlin demo lesson" valignment=top halignment=center font-desc="DejaVu Sans 14" \
  ! timeoverlay valignment=bottom halignment=right font-desc="DejaVu Sans 12" \
  ! videoconvert ! vp8enc target-bitrate=100000 deadline=1 keyframe-max-dist=48 \
  ! webmmux ! filesink location=sample.webm
python3 make_handout.py
