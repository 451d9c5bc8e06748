#!/usr/bin/env bash
# Builds the launcher's Debian package and checks it as a player's machine
# takes it:
#  1. its control data (name, version, the declared dependencies) and files;
#  2. a fresh Debian 12 root (debootstrap, minbase) into which apt installs
#     the package, and with it only what the package declares;
#  3. in that root, without network, the command line of the installed menu
#     entry (its Exec=) started on a private Xvfb display: the launcher's
#     window must appear, with libcurl loaded and no error on its output.
# The base root is kept as a tarball in the cache folder (below), and apt's
# downloads beside it, so a later run takes well under a minute. Without
# debootstrap or a reachable Debian mirror, steps 2 and 3 fall back to the
# host: `apt-get install --simulate` of the package, and the launcher
# started from an unpacked copy. Needs root (chroot, mounts).
#
# Usage: scripts/linux/package-test.sh [--host-only]
set -euo pipefail
cd "$(dirname "$0")/../.."
host_only=false
[ "${1:-}" = "--host-only" ] && host_only=true

scripts/setup.sh scripts/linux/debian-packages.txt
cache="${VELMORA_PACKAGE_TEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-package-test}"
mkdir -p "$cache/archives/partial"
work=$(mktemp -d /tmp/velmora-package-test.XXXXXX)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
step() { printf 'package-test: %s\n' "$*"; }
fail() { printf 'package-test: FAILED: %s\n' "$*" >&2; exit 1; }

# --- 1. the package --------------------------------------------------------
step "building the package (cmake --workflow --preset package)"
cmake --workflow --preset package >"$work/build.log" 2>&1 || { tail -30 "$work/build.log"; fail "the package did not build"; }
deb=$(ls -t build/package/velmora-launcher_*.deb | head -1)
step "built $deb"
dpkg-deb -I "$deb" >"$work/info.txt"
depends=$(sed -n 's/^ Depends: //p' "$work/info.txt")
step "declared dependencies: $depends"
for needed in libtk8.6 libtcl8.6 libcurl4 libssl3 libsodium23 libfontconfig1 fonts-dejavu-core \
              fonts-noto-color-emoji xdg-utils; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "the package does not declare $needed"
done
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/files.txt"
for file in ./usr/bin/velmora-launcher ./usr/share/applications/velmora-launcher.desktop \
            ./usr/share/icons/hicolor/64x64/apps/velmora-launcher.png ./usr/share/velmora/app_icon.png; do
    grep -qxF "$file" "$work/files.txt" || fail "the package has no $file"
done
dpkg-deb -x "$deb" "$work/unpacked"
desktop="$work/unpacked/usr/share/applications/velmora-launcher.desktop"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "the menu entry is not valid"; fi
for key in 'Name=Velmora' 'Icon=velmora-launcher' 'Categories=Game;' 'Type=Application'; do
    grep -qxF "$key" "$desktop" || fail "the menu entry lacks $key"
done
grep -q '^Comment=.*başlatıcısı' "$desktop" || fail "the menu entry has no Turkish comment"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
step "menu entry command line: $exec_line"

# --- a display of our own ----------------------------------------------------
display_number=$((90 + RANDOM % 400))
while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
    display_number=$((display_number + 1))
done
Xvfb ":$display_number" -screen 0 1280x800x24 -nolisten tcp -noreset -ac >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display_number" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$display_number" ] || fail "Xvfb did not start"

# Waits until the launcher's window is on the display; true when it came.
wait_for_window() {
    for _ in $(seq 300); do
        if DISPLAY=":$display_number" xwininfo -root -tree 2>/dev/null | grep -qF 'Kestrava Harita Modu Başlatıcı'; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Starts `$@` (which runs the launcher), waits for its window, ends it; the
# launcher's output is in $work/launcher.out.
check_launcher_window() {
    "$@" >"$work/launcher.out" 2>&1 &
    local pid=$!
    local seen=0
    wait_for_window && seen=1
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    ((seen)) || { cat "$work/launcher.out"; fail "the launcher's window did not appear"; }
    if grep -qiE 'could not be loaded|error while loading shared libraries|cannot open shared object' "$work/launcher.out"; then
        cat "$work/launcher.out"
        fail "the launcher reported a missing library"
    fi
    sed 's/^/    launcher said: /' "$work/launcher.out"
}

# --- 2 and 3. a fresh Debian 12 root -----------------------------------------
# The mirror the host's apt uses (deb822 or one-line sources), else the
# default of debootstrap.
host_mirror() {
    { grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}'
      grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}'; } | grep -v security | head -1
}

make_base_root() {
    local tarball="$cache/bookworm-minbase.tar"
    if [ ! -s "$tarball" ]; then
        command -v debootstrap >/dev/null || return 1
        step "making a fresh Debian 12 root (once; kept in $tarball)"
        local base="$work/base"
        debootstrap --variant=minbase bookworm "$base" $(host_mirror) >"$work/debootstrap.log" 2>&1 || {
            tail -5 "$work/debootstrap.log"; return 1; }
        tar -C "$base" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
        rm -rf "$base"
    fi
    mkdir -p "$work/root"
    tar -C "$work/root" -xf "$tarball"
}

in_root() {  # runs a shell command in the root, with /proc, /dev, apt's cache and the display
    local root="$work/root" network="$1"; shift
    local isolate=(unshare --mount --propagation private)
    [ "$network" = offline ] && isolate+=(--net)
    "${isolate[@]}" sh -c '
        root=$1; cache=$2; shift 2
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mkdir -p "$root/tmp/.X11-unix" && mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
        mount --bind "$cache/archives" "$root/var/cache/apt/archives"
        cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
        exec chroot "$root" /bin/sh -c "$1"' sh "$root" "$cache" "$*"
}

if ! $host_only && make_base_root; then
    cp "$deb" "$work/root/tmp/velmora-launcher.deb"
    step "installing the package in the fresh root (apt brings only its declared dependencies)"
    in_root online 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/velmora-launcher.deb' \
        >"$work/install.log" 2>&1 || { tail -20 "$work/install.log"; fail "the package did not install"; }
    in_root offline 'dpkg -s velmora-launcher >/dev/null && command -v velmora-launcher >/dev/null' ||
        fail "the installed package has no velmora-launcher on PATH"
    step "starting '$exec_line' in the root, offline, on display :$display_number"
    check_launcher_window in_root offline \
        "mkdir -p /tmp/player && cd /tmp/player && exec env HOME=/tmp/player DISPLAY=:$display_number $exec_line"
    step "OK: the package installs on a fresh Debian 12 root and its launcher opens from the menu entry"
else
    step "no fresh root (debootstrap or the mirror unavailable, or --host-only): checking on this host"
    apt-get install --simulate "./$deb" >"$work/simulate.log" 2>&1 || { tail -20 "$work/simulate.log"; fail "apt cannot install the package here"; }
    mkdir -p "$work/home"
    check_launcher_window env HOME="$work/home" DISPLAY=":$display_number" VELMORA_API_URL=http://127.0.0.1:9 \
        PATH="$work/unpacked/usr/bin:$PATH" sh -c "exec $exec_line"
    step "OK (host fallback): apt accepts the package and its launcher opens from the menu entry"
fi
