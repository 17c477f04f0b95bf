#!/usr/bin/env bash
# Builds everything and runs every test through ctest: first the normal
# build in build/, then the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ (skip those with --no-sanitize),
# then the Windows rounds (skip all with --no-windows): the Qt-free code
# cross-built with MinGW-w64 and its tests run under Wine, then the Windows
# programs, their zip and installers built (Qt from the shared prebuilt
# archive when it fits) and tested under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=1
windows=1
for arg in "$@"; do
  case "$arg" in
    --no-sanitize) sanitize=0 ;;
    --no-windows) windows=0 ;;
    *) echo "usage: scripts/test.sh [--no-sanitize] [--no-windows]" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh
jobs=$(nproc)

# The options are set on every run: a build/ configured by scripts/run.sh
# (tests off) must not turn this into a round that runs nothing.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVARO_TESTS=ON -DKELVARO_BENCH=ON -DKELVARO_SANITIZE=OFF
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

# The Debian package from the same build, checked by lintian and installed
# into a throw-away root where it runs as an unprivileged user.
bash scripts/package.sh --build-dir build --test

# The libFuzzer targets are built (with clang 19) so that they keep
# compiling; they are run by hand, never here.
bash scripts/install-deps.sh --fuzz
CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVARO_FUZZ=ON -DKELVARO_TESTS=OFF -DKELVARO_BENCH=OFF -DKELVARO_SANITIZE=OFF
cmake --build build-fuzz -j "$jobs" --target fuzz_all

if [ "$sanitize" = 1 ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKELVARO_TESTS=ON -DKELVARO_BENCH=OFF -DKELVARO_SANITIZE=ON
  cmake --build build-asan -j "$jobs"
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"
fi

if [ "$windows" = 1 ]; then
  # The Linux build's kelvaro-devsim stands in for the device on a COM port.
  KELVARO_DEVSIM="$PWD/build/bin/kelvaro-devsim" bash scripts/test-windows.sh
  bash scripts/build-windows.sh
  bash scripts/test-windows-programs.sh
fi
