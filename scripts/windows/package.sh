#!/usr/bin/env bash
# Packs the cross-built launcher (preset "windows-package": the packaged
# build, VELMORA_PACKAGED=ON) into a folder and a zip beside it:
#
#   <out>/Velmora_Launcher/Velmora_Launcher.exe
#                          app_icon.ico
#                          supabase_anon_key.txt   (when a key is given)
#                          lib/tcl8.6/ lib/tk8.6/  (Tcl/Tk script libraries)
#   <out>/Velmora_Launcher.zip
#
# The executable links Tcl/Tk, libcurl and the C++ runtime statically, so
# no DLL ships beside it.
#
#   package.sh [build-dir [out-dir]]      defaults: build/windows-package, <build-dir>/package
#   VELMORA_SUPABASE_KEY / VELMORA_SUPABASE_KEY_FILE   the REST key to ship
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build/windows-package}")
OUT=$(realpath -m "${2:-$BUILD/package}")
DEPS=${VELMORA_WIN_DEPS:-$HOME/.cache/velmora-win-deps}
PKG=$OUT/Velmora_Launcher
EXE=$BUILD/src/Velmora_Launcher.exe

[[ -f $EXE ]] || { echo "no $EXE: build the windows-package preset first" >&2; exit 1; }
grep -q '^VELMORA_PACKAGED:BOOL=ON' "$BUILD/CMakeCache.txt" ||
    { echo "$BUILD is not a packaged build (VELMORA_PACKAGED=ON)" >&2; exit 1; }

rm -rf "$PKG" "$OUT/Velmora_Launcher.zip"
mkdir -p "$PKG/lib"
cp "$EXE" "$PKG/"
x86_64-w64-mingw32-strip "$PKG/Velmora_Launcher.exe"
cp "$ROOT/resources/app_icon.ico" "$PKG/"
cp -r "$DEPS/lib/tcl8.6" "$DEPS/lib/tk8.6" "$PKG/lib/"
# Tk's demo programs and their logo images are not used at run time.
rm -rf "$PKG/lib/tk8.6/demos" "$PKG/lib/tk8.6/images"

# The REST key is a setting, never compiled in: shipped as a one-line file.
key=${VELMORA_SUPABASE_KEY:-}
if [[ -z $key && -n ${VELMORA_SUPABASE_KEY_FILE:-} ]]; then
    key=$(tr -d '\r\n' <"$VELMORA_SUPABASE_KEY_FILE")
fi
if [[ -n $key ]]; then
    printf '%s' "$key" >"$PKG/supabase_anon_key.txt"
else
    echo "warning: no REST key given (VELMORA_SUPABASE_KEY[_FILE]); the package has no supabase_anon_key.txt" >&2
fi

# Unexpected DLL imports would make the package incomplete: list them.
imports=$(x86_64-w64-mingw32-objdump -p "$PKG/Velmora_Launcher.exe" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
system_dlls='^(advapi32|bcrypt|comctl32|comdlg32|crypt32|gdi32|imm32|kernel32|msvcrt|netapi32|ole32|oleaut32|shell32|user32|userenv|ws2_32|secur32|normaliz|wldap32|uxtheme|winmm|version|shlwapi|winhttp|api-ms-win-[a-z0-9-]+)\.dll$'
others=$(grep -Ev "$system_dlls" <<<"$imports" || true)
if [[ -n $others ]]; then
    echo "the executable needs DLLs that are not part of Windows:" >&2
    echo "$others" >&2
    exit 1
fi

(cd "$OUT" && zip -qr -9 Velmora_Launcher.zip Velmora_Launcher)
echo "package: $PKG ($(du -sh "$PKG" | cut -f1)), zip: $OUT/Velmora_Launcher.zip ($(du -h "$OUT/Velmora_Launcher.zip" | cut -f1))"
