#!/usr/bin/env bash
# Builds the Debian package kelvaro_<version>_amd64.deb and checks it with
# lintian (errors fail the script, warnings are listed).
#   bash scripts/package.sh             package from build-package/
#   bash scripts/package.sh --test      also install it into a throw-away root
#                                       and run it there (scripts/test-install.sh)
#   bash scripts/package.sh --build-dir DIR   package an existing build folder
set -euo pipefail
cd "$(dirname "$0")/.."

test_install=0
build_dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --test) test_install=1 ;;
    --build-dir) build_dir="$2"; shift ;;
    *) echo "usage: scripts/package.sh [--test] [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/install-deps.sh
if [ -z "$build_dir" ]; then
  build_dir=build-package
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKELVARO_TESTS=OFF -DKELVARO_BENCH=OFF -DKELVARO_SANITIZE=OFF
  cmake --build "$build_dir" -j "$(nproc)"
fi

(cd "$build_dir" && cpack -G DEB)
deb=$(ls -t "$build_dir"/kelvaro_*_amd64.deb | head -n 1)
echo "package: $deb ($(du -h "$deb" | cut -f1))"

# lintian exits non-zero on errors only (with --fail-on error).
lintian --fail-on error --tag-display-limit 0 "$deb" || { echo "lintian found errors" >&2; exit 1; }

if [ "$test_install" = 1 ]; then
  # A build with the tests has the driver of the configurator's windows;
  # otherwise test-install.sh builds it.
  if [ -z "${KELVARO_GUI_DRIVER:-}" ] && [ -f "$build_dir/tests-bin/plugins/generic/kelvaro_gui_driver.so" ]; then
    KELVARO_GUI_DRIVER=$(realpath "$build_dir/tests-bin/plugins/generic/kelvaro_gui_driver.so")
    export KELVARO_GUI_DRIVER
  fi
  bash scripts/test-install.sh "$deb"
fi
