#!/usr/bin/env bash
# Draws the launcher's icon (an amber rounded square with a white "V" and a
# road line) and writes resources/app_icon.ico (16-256 px) and app_icon.png.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 256x256 xc:none \
  -fill '#d97706' -draw 'roundrectangle 8,8 248,248 48,48' \
  -fill '#f59e0b' -draw 'roundrectangle 8,8 248,200 48,48' \
  -stroke white -strokewidth 34 -fill none -draw 'polyline 62,58 128,196 194,58' \
  -stroke '#0f172a' -strokewidth 10 -draw 'line 40,226 216,226' \
  -stroke white -strokewidth 6 -draw 'line 60,226 90,226' -draw 'line 113,226 143,226' -draw 'line 166,226 196,226' \
  "$tmp/icon256.png"
for s in 16 24 32 48 64 128; do convert "$tmp/icon256.png" -resize ${s}x${s} "$tmp/icon$s.png"; done
convert "$tmp"/icon16.png "$tmp"/icon24.png "$tmp"/icon32.png "$tmp"/icon48.png "$tmp"/icon64.png \
  "$tmp"/icon128.png "$tmp"/icon256.png resources/app_icon.ico
cp "$tmp/icon64.png" resources/app_icon.png
