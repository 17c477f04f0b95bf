#!/usr/bin/env bash
# Builds the Windows programs on Linux: Qt's base modules cross-built for
# MinGW-w64 from Debian's qt6-base source (cached by source version and
# configure line), then every program, collected with its DLLs and plugins in
# build-windows/dist, a portable zip and a per-user installer (NSIS).
#
#   bash scripts/build-windows.sh [--qt-only] [-jN]
set -euo pipefail
source "$(dirname "$0")/windows-common.sh"

JOBS="$(( $(nproc) > 6 ? 6 : $(nproc) ))"
QT_ONLY=0
for arg in "$@"; do
  case "$arg" in
    --qt-only) QT_ONLY=1 ;;
    -j*) JOBS="${arg#-j}" ;;
    *) echo "usage: $0 [--qt-only] [-jN]" >&2; exit 2 ;;
  esac
done

start=$SECONDS
bash "$KELVARO_WIN_ROOT/scripts/install-deps.sh"
kelvaro_win_install g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 nsis zip dpkg-dev

# Qt's configure line; its hash and the source version name the cache.
QT_CONFIGURE=(-xplatform win32-g++ -qt-host-path /usr -release -shared
  -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-openssl -no-zstd
  -no-libjpeg -qt-zlib -qt-libpng -qt-freetype -qt-harfbuzz -qt-pcre
  -qt-doubleconversion -no-feature-sql -no-feature-printsupport
  -no-feature-vulkan -no-feature-tabletevent -no-feature-opengl)
QT_CMAKE=(-G Ninja "-DCMAKE_TOOLCHAIN_FILE=$KELVARO_WIN_TOOLCHAIN"
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)

build_qt() {
  local src version key
  src="$(kelvaro_win_source qt6-base "$KELVARO_WIN_DIR/qt-src")"
  version="$(basename "$src")"
  key="$(printf '%s\n' "$version" "${QT_CONFIGURE[@]}" "${QT_CMAKE[@]}" | sha1sum | cut -c1-12)"
  QT_PREFIX="$KELVARO_WIN_DIR/qt-$key"
  if [ -f "$QT_PREFIX/.complete" ]; then
    echo "Qt for Windows: cached in $QT_PREFIX"
    return 0
  fi
  local build="$KELVARO_WIN_DIR/qt-build-$key"
  mkdir -p "$build"
  echo "Qt for Windows: building $version into $QT_PREFIX (log in $build/build.log)"
  (
    cd "$build"
    if [ ! -f build.ninja ]; then
      "$src/configure" -prefix "$QT_PREFIX" "${QT_CONFIGURE[@]}" \
        -- "${QT_CMAKE[@]}" >configure.log 2>&1 || { tail -40 configure.log >&2; exit 1; }
    fi
    nice cmake --build . --parallel "$JOBS" >build.log 2>&1 || { tail -40 build.log >&2; exit 1; }
    cmake --install . >install.log 2>&1 || { tail -40 install.log >&2; exit 1; }
  )
  touch "$QT_PREFIX/.complete"
}

build_qt
echo "Qt ready after $((SECONDS - start)) s"
[ "$QT_ONLY" = 1 ] && exit 0
