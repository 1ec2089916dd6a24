#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything with warnings as errors, and runs every
# test (unit, integration, e2e) in one CTest run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset ci
cmake --build --preset ci
ctest --preset ci
