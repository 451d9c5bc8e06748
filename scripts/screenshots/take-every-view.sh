#!/usr/bin/env bash
# Saves a picture of each scene of every_view (the four views, both checks'
# message boxes, the update dialog) in a 1920x1080 Xvfb:
#   scripts/screenshots/take-every-view.sh [build-dir] [output-folder]
# (defaults: build/debug, /tmp/velmora-views). Needs the every_view target
# built in that build tree, Xvfb and ImageMagick. Compare two folders with
#   for f in A/*.png; do compare -metric AE "$f" "B/${f##*/}" null:; echo " ${f##*/}"; done
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/debug}"
out="${2:-/tmp/velmora-views}"
mkdir -p "$out"
for scene in library store news settings file-check cache update-mandatory update-optional update-failed; do
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$build/bench/every_view" "$scene" "$out/$scene.png"
  echo "$out/$scene.png"
done
