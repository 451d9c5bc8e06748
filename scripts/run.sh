#!/usr/bin/env bash
# Sets everything up and opens the launcher. With VELMORA_API_URL set it talks
# to that backend; otherwise it starts the bundled demo backend on loopback
# and a launcher built to talk to it, with a demo game install on drive D:.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
scripts/setup.sh

if [ -z "${DISPLAY:-}" ]; then
  echo "run: no X display; start it from a desktop session, or e.g.: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

if [ -n "${VELMORA_API_URL:-}" ]; then
  scripts/build.sh release
  exec build/release/src/Velmora_Launcher
fi

port=8765  # the demo preset compiles this port in
scripts/build.sh demo
state="${XDG_CACHE_HOME:-$HOME/.cache}/velmora-demo"
mkdir -p "$state"
# Refreshed on every run, so the demo mods' files and what the launcher
# recorded of them are as shipped: one mod current, one with a corrupt file,
# one installed at an older version, and one not installed.
rm -rf "$state/drives"
mkdir -p "$state/drives" "$state/appdata/Velmora"
cp -r "$root/demo/drives/." "$state/drives/"
cp "$root/demo/installed_mods.json" "$state/appdata/Velmora/installed_mods.json"

export VELMORA_SUPABASE_KEY="demo-anon-key"
build/demo/demo/velmora_demo_backend --port "$port" --data "$root/demo/data" --rest-key "$VELMORA_SUPABASE_KEY" \
  --signing-key "$root/demo/update_signing_key.demo.txt" &
backend=$!
trap 'kill $backend 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -sf "http://127.0.0.1:$port/api/launcher/version" >/dev/null && break
  sleep 0.1
done

VELMORA_API_URL="http://127.0.0.1:$port" VELMORA_DRIVE_ROOT="$state/drives" APPDATA="$state/appdata" \
  build/demo/src/Velmora_Launcher
