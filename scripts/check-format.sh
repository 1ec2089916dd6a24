#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the tree differs from .clang-format.
# Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -uo pipefail
cd "$(dirname "$0")/.."
report=$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>&1)
if [ -n "$report" ]; then
  echo "Not formatted with .clang-format:" >&2
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
  exit 1
fi
echo "format: every C++ file follows .clang-format"
