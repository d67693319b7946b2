#!/usr/bin/env bash
# Installs the Debian 12 packages that quadshow needs to build, run and test, when any is
# missing. Safe to run again: it installs nothing that is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  libpng-dev libsdl2-dev libchafa-dev libgif-dev libimagequant-dev libjpeg-dev
  libavcodec-dev libavformat-dev libavutil-dev ffmpeg
  clang libclang-rt-14-dev
  dpkg-dev lintian groff-base man-db
  imagemagick python3-pil xvfb xdotool x11-utils tmux time hyperfine
  emscripten chromium dpkg-dev
)

# The web build compiles libimagequant, libpng and zlib from their Debian source packages
# (emscripten's own ports are downloads), so apt-get source needs deb-src entries for the
# suites the machine already uses.
has_deb_src() {
  grep -Eqs '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list \
    /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && has_deb_src && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install packages" >&2; exit 1; }
  sudo=(sudo)
fi
if ! has_deb_src; then
  echo "setup: adding deb-src entries for the suites already configured" >&2
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    # Each stanza of Types: deb again as Types: deb-src, blank line between stanzas.
    awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:[ \t]*deb[ \t]*(\n|$)/ {sub(/Types:[ \t]*deb[ \t]*/, "Types: deb-src"); print}' "$f"
  done | "${sudo[@]}" tee /etc/apt/sources.list.d/quadshow-deb-src.sources >/dev/null
  if [ -e /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list |
      "${sudo[@]}" tee /etc/apt/sources.list.d/quadshow-deb-src.list >/dev/null
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi
