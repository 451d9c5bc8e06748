#!/usr/bin/env bash
# Installs every Debian package the launcher needs to build, run and test.
# Works on a fresh Debian 12 machine as root (or through sudo). Further
# package lists given as arguments are installed too (scripts/fuzz.sh adds
# scripts/fuzz/debian-packages.txt).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mapfile -t packages < <(cat "$here/debian-packages.txt" "$@" | grep -v '^\s*#' | sed '/^\s*$/d')

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
