#!/usr/bin/env bash
# The Windows check on Linux: cross-builds everything that needs no Qt with
# MinGW-w64 (core, link protocol, update sequence, and kelvaro.exe with its
# command table wherever the link object builds without Qt; their tests) and
# runs every test under Wine through ctest. Libraries for the target are built from
# Debian's sources and cached in build-windows/deps.
#
#   bash scripts/test-windows.sh [-jN]
set -euo pipefail
source "$(dirname "$0")/windows-common.sh"

JOBS="$(( $(nproc) > 6 ? 6 : $(nproc) ))"
for arg in "$@"; do
  case "$arg" in
    -j*) JOBS="${arg#-j}" ;;
    *) echo "usage: $0 [-jN]" >&2; exit 2 ;;
  esac
done

start=$SECONDS
kelvaro_win_install cmake ninja-build pkg-config dpkg-dev \
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64
kelvaro_win_build_deps
echo "test-windows: target libraries ready after $((SECONDS - start)) s"

BUILD="$KELVARO_WIN_DIR/test"
# Static programs: the tests run under Wine without MinGW's DLLs on a path.
cmake -S "$KELVARO_WIN_ROOT" -B "$BUILD" -G Ninja \
  "-DCMAKE_TOOLCHAIN_FILE=$KELVARO_WIN_TOOLCHAIN" \
  "-DCMAKE_FIND_ROOT_PATH=$KELVARO_WIN_DEPS_PREFIX" \
  "-DCMAKE_PREFIX_PATH=$KELVARO_WIN_DEPS_PREFIX" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXE_LINKER_FLAGS=-static \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  -DKELVARO_QT=OFF -DKELVARO_TESTS=ON -DKELVARO_BENCH=OFF >/dev/null
nice cmake --build "$BUILD" --parallel "$JOBS"
echo "test-windows: built after $((SECONDS - start)) s"

kelvaro_win_wine_env
echo "test-windows: Wine ready after $((SECONDS - start)) s"

# Serial ports for the Win32 port's tests: COM8 and COM9 joined through a
# pseudo-terminal pair, and COM7 on the simulated boot loader of the Linux
# build (when built). Wine finds COM ports as links in dosdevices.
helpers=()
cleanup() {
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -f "$WINEPREFIX/dosdevices/com7" "$WINEPREFIX/dosdevices/com8" "$WINEPREFIX/dosdevices/com9"
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
rm -f "$WINEPREFIX/dosdevices/com7" "$WINEPREFIX/dosdevices/com8" "$WINEPREFIX/dosdevices/com9"
if command -v socat >/dev/null; then
  socat "pty,raw,echo=0,link=$WINEPREFIX/dosdevices/com8" "pty,raw,echo=0,link=$WINEPREFIX/dosdevices/com9" &
  helpers+=($!)
  for _ in $(seq 50); do [ -e "$WINEPREFIX/dosdevices/com9" ] && break; sleep 0.1; done
  export KELVARO_TEST_COM_PAIR=COM8,COM9
fi
DEVSIM="${KELVARO_DEVSIM:-$KELVARO_WIN_ROOT/build/bin/kelvaro-devsim}"
if [ -x "$DEVSIM" ]; then
  exec 3< <("$DEVSIM" --protection 0x00048213)
  helpers+=($!)
  read -r -t 10 devsim_port <&3 || true
  if [ -n "${devsim_port:-}" ]; then
    ln -s "$devsim_port" "$WINEPREFIX/dosdevices/com7"
    export KELVARO_TEST_DEVSIM_COM=COM7
  fi
fi

status=0
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error --timeout 300 -j "$JOBS" || status=$?
echo "test-windows: finished after $((SECONDS - start)) s"
exit $status
