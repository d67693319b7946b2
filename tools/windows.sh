#!/usr/bin/env bash
# The Windows programs: cross-built with MinGW-w64, tested under Wine, packed as a zip.
#   bash tools/windows.sh          installs what the windows preset needs when any of it is
#                                  missing, then configures, builds, tests and packs
#   bash tools/windows.sh --setup  only the installation
# The result: build-windows/package/quadshow-VERSION-windows-x86_64.zip. The packages are
# large (Wine alone is several hundred MB), so tools/setup.sh leaves them to this script.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++-mingw-w64-x86-64-posix wine wine64 xvfb xdotool imagemagick python3-pil libcli11-dev libgtest-dev)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "windows: need root or sudo to install packages" >&2; exit 1; }
    sudo=(sudo)
  fi
  echo "windows: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi
# The libraries are compiled from Debian's source packages, which apt-get source fetches:
# tools/setup.sh adds the deb-src entries that needs.
bash tools/setup.sh
[ "${1:-}" = "--setup" ] && exit 0

cmake --workflow --preset windows
