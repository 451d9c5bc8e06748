#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite: the Linux build
# (under Xvfb when there is no display), then the Windows cross-build and its
# tests under Wine. Between the two, the Linux suite runs again under the
# sanitizers and every fuzz target runs 20 s (scripts/fuzz.sh).
# `scripts/test.sh --linux-only` skips the Windows part.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh debug
(
  cd build/debug
  run_tests=(ctest --output-on-failure -j "$(nproc)" --timeout 300)
  if [ -n "${DISPLAY:-}" ]; then
    "${run_tests[@]}"
  else
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "${run_tests[@]}"
  fi
)
# Sanitizers: the Linux suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (preset asan), then every fuzz target for 20 s.
(
  start=$SECONDS
  scripts/build.sh asan
  cd build/asan
  run_tests=(ctest --output-on-failure -j "$(nproc)" --timeout 600)
  if [ -n "${DISPLAY:-}" ]; then
    "${run_tests[@]}"
  else
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "${run_tests[@]}"
  fi
  echo "test: asan build and tests: $((SECONDS - start)) s"
  cd ../..
  start=$SECONDS
  scripts/fuzz.sh 20
  echo "test: fuzz pass: $((SECONDS - start)) s"
)
if [ "${1:-}" != "--linux-only" ]; then
  scripts/windows/ci.sh
fi
