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

. tools/install_packages.bash
install_packages windows "${packages[@]}"
# The libraries are compiled from Debian's source packages, which apt-get source fetches:
# tools/setup.sh adds the deb-src entries that needs.
bash tools/setup.sh
[ "${1:-}" = "--setup" ] && exit 0

cmake --workflow --preset windows
