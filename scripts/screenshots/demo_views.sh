#!/usr/bin/env bash
# Saves pictures of the launcher on the demo backend, in a private 1920x1080
# Xvfb, each at its window's own size: the four views, then the update dialog
# (the demo data with the offered version raised to v1.2.0):
#   scripts/screenshots/demo_views.sh [build-dir] [output-prefix]
# (defaults: build/demo, docs/screenshot) writes <prefix>-library.png,
# -store.png, -news.png, -settings.png and -update.png. Needs the demo preset
# built (scripts/build.sh demo), Xvfb, xdotool and ImageMagick. The demo
# launcher has port 8765 compiled in, so that port must be free.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
build="${1:-build/demo}"
prefix="${2:-docs/screenshot}"

if [ -z "${VELMORA_SHOTS_DISPLAY:-}" ]; then
  exec env VELMORA_SHOTS_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "$build" "$prefix"
fi

port=8765
state="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$state"
}
trap cleanup EXIT

# Starts the demo backend on DATA and a launcher talking to it, with the demo
# drive and settings of its own; prints nothing, leaves both pids in `pids`.
start() {
  local data=$1
  rm -rf "$state/drives" "$state/appdata"
  cp -r "$root/demo/drives" "$state/drives"
  "$build/demo/velmora_demo_backend" --port "$port" --data "$data" --rest-key demo-anon-key \
    --signing-key "$root/demo/update_signing_key.demo.txt" >"$state/backend.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    curl -sf "http://127.0.0.1:$port/api/launcher/version" >/dev/null && break
    sleep 0.1
  done
  VELMORA_SUPABASE_KEY=demo-anon-key VELMORA_API_URL="http://127.0.0.1:$port" \
    VELMORA_DRIVE_ROOT="$state/drives" APPDATA="$state/appdata" \
    "$build/src/Velmora_Launcher" >"$state/launcher.log" 2>&1 &
  pids+=($!)
}

stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}

# Saves window $1 as $2, with the pointer outside every window (left on a
# card it would open a tooltip over the picture).
shoot() {
  xdotool mousemove 5 5
  sleep 1.5
  import -window "$1" "$2"
  echo "$2"
}

# The four views. The sidebar's entries, from the window's top left corner.
start "$root/demo/data"
window=$(xdotool search --sync --onlyvisible --name 'Kestrava Harita Modu' | head -1)
sleep 1.5
shoot "$window" "$prefix-library.png"
for entry in "185 store" "234 news" "283 settings"; do
  read -r y view <<<"$entry"
  xdotool mousemove --window "$window" 100 "$y" click 1
  shoot "$window" "$prefix-$view.png"
done
stop

# The update dialog, over the library view.
mkdir -p "$state/data"
cp "$root/demo/data/"*.json "$state/data/"
sed -i 's/"version": "v1.1.0"/"version": "v1.2.0"/' "$state/data/version.json"
start "$state/data"
dialog=$(xdotool search --sync --onlyvisible --name '^Yeni ' | head -1)
shoot "$dialog" "$prefix-update.png"
stop
