#!/usr/bin/env bash
# Prints, after a failed CTest run, the output of each failed test again, so that it stands at
# the end of a long log (where a CI summary shows it) instead of somewhere in the middle.
# Usage: show-failed-tests.sh BUILD_DIR
set -uo pipefail
temporary="$1/Testing/Temporary"
[ -s "$temporary/LastTestsFailed.log" ] || exit 0
echo "======== output of the failed tests ========"
cut -d: -f2- "$temporary/LastTestsFailed.log" | while IFS= read -r name; do
  echo "-------- $name"
  # The test's section of the log, from its "Output:" line to its end marker; the last 80
  # lines hold the failure and what led to it.
  awk -v name="$name" '
    $0 ~ "^[0-9]+/[0-9]+ Test: " && substr($0, index($0, "Test: ") + 6) == name { found = 1; next }
    found && /^Output:/ { printing = 1; next }
    printing && /^<end of output>/ { exit }
    printing { print }
  ' "$temporary/LastTest.log" | tail -n 80
done
