#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the player need, and
# nothing else. Safe to run again: installs only what is missing.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build ccache pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
  # fuzz targets (libFuzzer) and the sanitizer build
  clang-14 libclang-rt-14-dev
  # the format and lint gates
  clang-format clang-tidy
  # the core's JSON library
  nlohmann-json3-dev
  # Linux desktop target: crypto, HTTP, windows, browser, printing
  libssl-dev libcurl4-openssl-dev libgtk-3-dev libwebkit2gtk-4.1-dev libcups2-dev
  libpoppler-glib-dev
  gstreamer1.0-libav
  # demo platform service and test servers
  libcpp-httplib-dev openssl
  # the updater's fall-back download
  curl
  # headless desktop testing: X server, screenshots, keys and clicks, scheme handler
  xvfb xauth x11-utils imagemagick xdotool xdg-utils xclip libglib2.0-bin fonts-dejavu-core fonts-noto-color-emoji
  # private CUPS server with a PDF queue for printing tests
  cups-daemon cups-client cups-filters
  # each end-to-end test in a network namespace of its own (unshare is in util-linux)
  iproute2 util-linux
  # packages of the player and their checkers (dpkg-shlibdeps, lintian, desktop entries, AppStream)
  dpkg-dev lintian desktop-file-utils appstream
  # reading the printed PDF in tests (pdfinfo, pdftotext)
  poppler-utils
  # Windows cross-build of the core, run under Wine; python3 generates the WebView2 test stubs
  # and serves the stand-in runtime installer
  g++-mingw-w64-x86-64-posix wine64 wine python3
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

# The WebView2 SDK (header and x64 loader) for the Windows browser adapter, restored from NuGet
# into build-sdk/ (never committed). Without the dotnet client the adapter is left out of the
# Windows build and everything else still builds and tests.
webview2_version=1.0.2903.40
webview2_packages=build-sdk/nuget
webview2_dir="$webview2_packages/microsoft.web.webview2/$webview2_version"
if [ -f "$webview2_dir/build/native/include/WebView2.h" ]; then
  :
elif command -v dotnet >/dev/null 2>&1; then
  restore_project=$(mktemp -d)
  cat >"$restore_project/restore.csproj" <<PROJECT
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageReference Include="Microsoft.Web.WebView2" Version="$webview2_version" /></ItemGroup>
</Project>
PROJECT
  if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
    dotnet restore "$restore_project/restore.csproj" --packages "$webview2_packages" >/dev/null; then
    echo "The WebView2 SDK could not be restored: the Windows browser adapter is skipped."
  fi
  rm -rf "$restore_project"
else
  echo "No dotnet client: the WebView2 SDK is not restored and the Windows browser adapter is skipped."
fi
