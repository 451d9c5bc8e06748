#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite: the Linux build
# (under Xvfb when there is no display), then the Windows cross-build and its
# tests under Wine. `scripts/test.sh --linux-only` skips the Windows part.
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
if [ "${1:-}" != "--linux-only" ]; then
  scripts/windows/ci.sh
fi
