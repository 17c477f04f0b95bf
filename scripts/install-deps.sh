#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and take
# screenshots (add --fuzz for the fuzzing compiler). Packages already present are skipped; apt-get runs only when
# something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6serialport6
  qt6-qpa-plugins libgl-dev
  libpugixml-dev
  libgtest-dev libgmock-dev
  xvfb xauth imagemagick
  python3 python3-xlwt
  iproute2 socat
  strace
  lintian dpkg-dev
)

# The fuzz targets need a clang whose C++23 library support has std::expected
# (clang 19 on Debian 12); only `--fuzz` installs it.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-19 libclang-rt-19-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
