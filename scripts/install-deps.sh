#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and take
# screenshots (add --fuzz for the fuzzing compiler, --windows for the Windows
# cross-build, its tests under Wine, the installers and their signing).
# Packages already present are skipped; apt-get runs only when something is
# missing.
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
for arg in "$@"; do
  case "$arg" in
    --fuzz) packages+=(clang-19 libclang-rt-19-dev) ;;
    # MinGW-w64 and Wine; NSIS (per-user installer), wixl (MSI) and msitools (its tables),
    # osslsigncode and openssl (signing, and the test's throw-away
    # certificate); DejaVu for Qt's offscreen platform; googletest's source.
    --windows) packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 nsis zip unzip
                          wixl msitools osslsigncode openssl fonts-dejavu-core googletest xz-utils) ;;
    *) echo "usage: $0 [--fuzz] [--windows]" >&2; exit 2 ;;
  esac
done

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
