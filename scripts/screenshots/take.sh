#!/usr/bin/env bash
# Saves pictures of the library, store and patch-notes views under long
# real-world texts and many records, in a 1920x1080 Xvfb:
#   scripts/screenshots/take.sh [build-dir] [output-prefix]
# (defaults: build/debug, docs/screenshot-real-data). Needs the ugly_views
# target built in that build tree, Xvfb and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/debug}"
prefix="${2:-docs/screenshot-real-data}"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$build/bench/ugly_views" "$prefix"
