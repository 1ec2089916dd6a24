#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the player need, and
# nothing else. Safe to run again: installs only what is missing.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build ccache pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the core's JSON library
  nlohmann-json3-dev
  # Linux desktop target: crypto, HTTP, windows, browser, printing
  libssl-dev libcurl4-openssl-dev libgtk-3-dev libwebkit2gtk-4.1-dev libcups2-dev
  gstreamer1.0-libav
  # demo platform service and test servers
  libcpp-httplib-dev openssl
  # the updater's fall-back download
  curl
  # headless desktop testing: X server, screenshots, keys and clicks, scheme handler
  xvfb xauth x11-utils imagemagick xdotool xdg-utils xclip libglib2.0-bin fonts-dejavu-core fonts-noto-color-emoji
  # private CUPS server with a PDF queue for printing tests
  cups-daemon cups-client cups-filters
  # Windows cross-build of the core, run under Wine
  g++-mingw-w64-x86-64-posix wine64 wine
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
