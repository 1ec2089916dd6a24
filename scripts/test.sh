#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything with warnings as errors, and runs every
# test (unit, integration, e2e) in one CTest run. The core and its unit tests are also
# cross-built for Windows first, and the CTest run includes them under Wine (label windows).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset windows
cmake --build --preset windows
cmake --preset ci
cmake --build --preset ci
# Here the Windows run is required: a missing Windows build or Wine fails instead of skipping.
PELNOR_WINE_REQUIRED=1 ctest --preset ci
