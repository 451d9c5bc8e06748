#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite: the Linux debug
# and release builds (under Xvfb when there is no display), then the Windows
# cross-build and its tests under Wine. `scripts/test.sh --linux-only` skips the Windows part.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Each preset's tests once: debug, and release (-O3, where GCC 12 finds
# warnings that -O0 does not) so that both keep building with -Werror.
for preset in debug release; do
  scripts/build.sh "$preset"
  (
    cd "build/$preset"
    run_tests=(ctest --output-on-failure -j "$(nproc)" --timeout 300)
    if [ -n "${DISPLAY:-}" ]; then
      "${run_tests[@]}"
    else
      xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "${run_tests[@]}"
    fi
  )
done
if [ "${1:-}" != "--linux-only" ]; then
  scripts/windows/ci.sh
fi
