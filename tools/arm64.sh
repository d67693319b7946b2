#!/usr/bin/env bash
# The programs for 64-bit ARM Linux (Debian's arm64): cross-built with Debian's aarch64 cross
# compiler against the arm64 libraries that multiarch installs beside the machine's own, tested
# under qemu-user, packed as an arm64 .deb and checked with lintian.
#   bash tools/arm64.sh          installs what the arm64 preset needs when any of it is missing,
#                                then configures, builds, tests and packs
#   bash tools/arm64.sh --setup  only the installation
# The result: build-arm64/quadshow_VERSION_arm64.deb. When build/ holds the machine's own
# package (cmake --workflow --preset package), the two are compared: the same files inside.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=arm64
packages=(g++-aarch64-linux-gnu qemu-user-static dpkg-dev lintian)
for p in libpng-dev libgif-dev libimagequant-dev libjpeg-dev libchafa-dev libsdl2-dev libx11-dev \
         libavcodec-dev libavformat-dev libavutil-dev libgtest-dev libgmock-dev libbenchmark-dev; do
  packages+=("$p:$arch")
done

. tools/install_packages.bash
# The machine's own packages first: the tests drive the arm64 programs with its Xvfb, tmux and
# the rest.
bash tools/setup.sh
# Multiarch: dpkg takes arm64 packages beside the machine's own once it knows the architecture.
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  echo "arm64: adding the $arch architecture to dpkg (multiarch)" >&2
  "${sudo[@]}" dpkg --add-architecture "$arch"
fi
install_packages arm64 "${packages[@]}"

# The tests start the arm64 programs as any program is started (from shells, tmux, Python), so
# the kernel must hand arm64 executables to qemu: binfmt_misc, which a booted Debian sets up
# when qemu-user-static is installed (systemd-binfmt), and which a machine without systemd
# gets here from the same file.
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e $binfmt/qemu-aarch64 ]; then
  echo "arm64: registering qemu-aarch64 with binfmt_misc" >&2
  [ -e $binfmt/register ] || "${sudo[@]}" mount -t binfmt_misc binfmt_misc $binfmt
  "${sudo[@]}" sh -c "cat /usr/lib/binfmt.d/qemu-aarch64.conf > $binfmt/register"
fi
[ "${1:-}" = "--setup" ] && exit 0

cmake --workflow --preset arm64
deb=$(ls "$PWD"/build-arm64/quadshow_*_$arch.deb)
echo "arm64: $(basename "$deb"), $(stat -c %s "$deb") bytes" >&2
lintian --fail-on error,warning "$deb"
own=$(ls "$PWD"/build/quadshow_*_"$(dpkg --print-architecture)".deb 2>/dev/null || true)
if [ -n "$own" ]; then
  if ! diff <(dpkg-deb -c "$own" | awk '{print $1, $6}') <(dpkg-deb -c "$deb" | awk '{print $1, $6}') >&2; then
    echo "arm64: $(basename "$deb") holds other files than $(basename "$own")" >&2
    exit 1
  fi
  echo "arm64: the same files as $(basename "$own")" >&2
fi
