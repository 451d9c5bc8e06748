#!/usr/bin/env bash
# The Windows part of CI, in one call: installs the Debian packages of
# scripts/windows/debian-packages.txt, builds the Windows dependencies (kept
# in VELMORA_WIN_DEPS between runs on the same machine), cross-builds the
# tests build (preset windows) and the packaged launcher (preset
# windows-package), packs it, and runs everything under Wine.
#
# The replacement and proxy tests need the Linux demo backend, signing tool
# and loopback proxy: those
# of the Linux test run's release build, or build/debug's, built here when
# no Linux build has them.
# Ends with the Wine tests' "N passed, N failed" line; exits non-zero on any
# failure.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
cd "$ROOT"
JOBS=${VELMORA_JOBS:-2}
export DEBIAN_FRONTEND=noninteractive

phase() {
    local name=$1 start=$SECONDS
    shift
    echo "[windows-ci] $name"
    "$@"
    echo "[windows-ci] $name: $((SECONDS - start)) s"
}

install_packages() {
    local missing=() pkg
    while read -r pkg; do
        [[ -z $pkg || $pkg == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done <"$ROOT/scripts/windows/debian-packages.txt"
    if ((${#missing[@]})); then
        apt-get update -q >/dev/null
        apt-get install -y -q "${missing[@]}" >/dev/null
    fi
}

build_windows() {
    cmake --preset windows >/dev/null
    nice -n 19 cmake --build build/windows -j"$JOBS"
    # The unsigned package of the Wine tests (an unsigned record installs):
    # a packaged build without a publisher key must say so by name.
    cmake --preset windows-package -DVELMORA_ALLOW_UNSIGNED_UPDATES=ON >/dev/null
    nice -n 19 cmake --build build/windows-package -j"$JOBS" --target Velmora_Launcher
    # The same with the demo update key built in, for the signed-update tests.
    cmake --preset windows-package-demo-key >/dev/null
    nice -n 19 cmake --build build/windows-package-demo-key -j"$JOBS" --target Velmora_Launcher
}

package_both() {
    "$ROOT/scripts/windows/package.sh"
    "$ROOT/scripts/windows/package.sh" build/windows-package-demo-key >/dev/null
}

build_demo_backend() {
    # The Linux test run builds release and asan; either's programs serve.
    local dir
    for dir in build/release build/debug build/asan; do
        if [[ -x $dir/demo/velmora_demo_backend && -x $dir/src/tools/velmora_sign &&
              -x $dir/tests/net/velmora_test_proxy ]]; then
            export VELMORA_DEMO_BACKEND=$ROOT/$dir/demo/velmora_demo_backend
            export VELMORA_SIGN_TOOL=$ROOT/$dir/src/tools/velmora_sign
            export VELMORA_TEST_PROXY=$ROOT/$dir/tests/net/velmora_test_proxy
            return
        fi
    done
    [[ -f demo/demo_main.cpp ]] || return 0
    [[ -f build/debug/CMakeCache.txt ]] || cmake --preset debug >/dev/null
    nice -n 19 cmake --build build/debug -j"$JOBS" --target velmora_demo_backend velmora_sign velmora_test_proxy
}

phase "packages" install_packages
phase "dependencies" "$ROOT/scripts/windows/build-deps.sh"
phase "cross-build" build_windows
phase "package" package_both
phase "demo backend" build_demo_backend
phase "wine tests" "$ROOT/scripts/windows/test-wine.sh"
# The window at 150 %, on a screen large enough for it.
phase "wine dpi" env VELMORA_WINE_STEPS=dpi VELMORA_WINE_SCREEN=1920x1200x24 "$ROOT/scripts/windows/test-wine.sh"
