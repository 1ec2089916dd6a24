#!/usr/bin/env bash
# Checks that every program and file the test run needs is on this machine, and names in one
# line all that is missing (exit 1). scripts/setup.sh installs them on Debian 12.
set -uo pipefail

programs=(
  cmake ninja pkg-config g++ clang++-14
  # the format and lint gates
  clang-format clang-tidy
  # end-to-end tests: X server, input, screenshots, clipboard, scheme handler
  Xvfb xauth xdotool import convert xclip xdg-mime xdg-open gio
  # printing tests: a private CUPS scheduler with a PDF queue
  cupsd lpadmin lpstat
  # certificates and envelopes made at test time
  openssl
  # each end-to-end test in a network of its own
  unshare ip
  # the Windows build's unit tests under Wine
  x86_64-w64-mingw32-g++-posix wine
)
files=(
  /usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
)

missing=()
for program in "${programs[@]}"; do
  command -v "$program" >/dev/null 2>&1 || [ -x "/usr/sbin/$program" ] || missing+=("$program")
done
for file in "${files[@]}"; do
  [ -e "$file" ] || missing+=("$file")
done
# libFuzzer and the sanitizer run-times of clang 14 (libclang-rt-14-dev)
compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
  missing+=("libFuzzer (libclang-rt-14-dev)")
if ((${#missing[@]})); then
  echo "Missing for the tests: ${missing[*]} (scripts/setup.sh installs them)" >&2
  exit 1
fi
