#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything with warnings as errors, and runs every
# test (unit, integration, e2e) in one CTest run. The core and its unit tests are also
# cross-built for Windows first, and the CTest run includes them under Wine (label windows).
# Then the unit and integration tests run again built with AddressSanitizer, UndefinedBehavior-
# Sanitizer and LeakSanitizer, and each fuzz target runs for a short while (FUZZ_SECONDS, 20).
set -euo pipefail
cd "$(dirname "$0")/.."

# A full run writes about 3.5 GiB into the checkout (four build trees and the WebView2 SDK) and a
# compiler cache, and a fresh machine's packages take about 2 GiB more. Say so up front when the
# disk has less, so that a build stopped by a full disk reads as that and not as a code fault.
free_mib=$(($(df --output=avail -k . | tail -n 1) / 1024))
echo "Free disk space for the build: $free_mib MiB"
if ((free_mib < 6 * 1024)); then
  echo "Warning: a full run needs about 6 GiB of free disk space; only $free_mib MiB are free." >&2
fi

scripts/setup.sh
scripts/check-test-tools.sh
# Gates on the sources: the layer order, the format, and (after the build, which it needs) lint.
scripts/check-layers.sh
scripts/check-format.sh
cmake --preset windows
cmake --build --preset windows
cmake --preset ci
cmake --build --preset ci
scripts/check-tidy.py build
# Here the Windows run is required: a missing Windows build or Wine fails instead of skipping.
PELNOR_WINE_REQUIRED=1 ctest --preset ci || { scripts/show-failed-tests.sh build; exit 1; }

cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize || { scripts/show-failed-tests.sh build-sanitize; exit 1; }

scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
