#!/usr/bin/env bash
# The size of the Debian package: the .deb that `cmake --build BUILD_DIR --target package`
# makes, and what it takes installed (dpkg's Installed-Size).
#
#     bench/package.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --build "$build" --target package >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
deb=$(ls "$build"/quadshow_*.deb)
bytes=$(stat -c %s "$deb")
installed_kb=$(dpkg-deb -f "$deb" Installed-Size)
printf '%s: %d bytes (%d KB), %d KB installed\n' "$(basename "$deb")" "$bytes" $((bytes / 1024)) "$installed_kb"
