#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite: the Linux
# release build (under Xvfb when there is no display), then the Linux suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer (preset asan,
# a debug build: it stands for the plain debug build too) and every fuzz
# target for 20 s (scripts/fuzz.sh), then the Windows cross-build and its
# tests under Wine.
# `scripts/test.sh --linux-only` skips the Windows part.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# Builds one preset and runs its tests once (time-out per test: $2 seconds).
run_suite() {
  local preset=$1 timeout=$2 start=$SECONDS
  scripts/build.sh "$preset"
  (
    cd "build/$preset"
    run_tests=(ctest --output-on-failure -j "$(nproc)" --timeout "$timeout")
    if [ -n "${DISPLAY:-}" ]; then
      "${run_tests[@]}"
    else
      xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "${run_tests[@]}"
    fi
  )
  echo "test: $preset build and tests: $((SECONDS - start)) s"
}

# release (-O3, where GCC 12 finds warnings that -O0 does not), then the
# sanitizers on an unoptimised build; both build with -Werror.
run_suite release 300
run_suite asan 600
start=$SECONDS
scripts/fuzz.sh 20
echo "test: fuzz pass: $((SECONDS - start)) s"

if [ "${1:-}" != "--linux-only" ]; then
  scripts/windows/ci.sh
fi
