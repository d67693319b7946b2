# Sourced by the scripts that install what a build of theirs needs (tools/windows.sh,
# tools/browsers.sh, tools/arm64.sh): install_packages NAME PACKAGE... installs with apt-get
# those of the Debian packages that are missing, as root or through sudo, and does nothing when
# all are there. NAME begins its messages. After it, "${sudo[@]}" runs a command as root.
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

install_packages() {
  local name=$1 p
  shift
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ ${#sudo[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
    echo "$name: need root or sudo to install packages" >&2
    exit 1
  fi
  echo "$name: installing ${missing[*]}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
    --no-install-recommends "${missing[@]}"
}
