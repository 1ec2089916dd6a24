#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset) and runs each for the given number of seconds
# (default 20), starting from its seed corpus in fuzz/corpus/<target>/. New inputs go to a
# scratch corpus under build-fuzz/, never into the repository; a crash leaves its input in
# build-fuzz/findings/ and fails the script. Usage: scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

mkdir -p build-fuzz/findings
failed=()
for target in "${targets[@]}"; do
  scratch="build-fuzz/corpus/$target"
  mkdir -p "$scratch"
  echo "== $target: ${seconds} s"
  # -timeout: one input taking over 10 s is a hang; -rss_limit_mb bounds memory per input.
  if ! "build-fuzz/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target-" \
      "$scratch" "fuzz/corpus/$target" 2>"build-fuzz/$target.log"; then
    failed+=("$target")
    tail -n 40 "build-fuzz/$target.log"
  fi
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "build-fuzz/$target.log" || true
done

if ((${#failed[@]})); then
  echo "Fuzzing found a fault in: ${failed[*]} (inputs in build-fuzz/findings/)" >&2
  exit 1
fi
