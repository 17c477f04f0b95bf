#!/usr/bin/env bash
# Builds the Windows programs on Linux: Qt's base modules for MinGW-w64
# (cached by source version and configure line; taken from a prebuilt archive
# in ../shared/toolchains when its MANIFEST records the same, else
# cross-built from Debian's qt6-base source), then every program, collected
# with its DLLs and plugins in build-windows/dist, a portable zip, a per-user
# installer (NSIS) and a per-machine MSI (wixl).
#
#   bash scripts/build-windows.sh [--qt-only] [-jN]
#
# Building Qt from source takes most of the time (about 20 min on 8 idle
# cores, 75 on 2); with Qt cached or prebuilt the rest takes a few minutes.
# With KELVARO_SIGN_PFX and KELVARO_SIGN_PASSWORD set, the programs and both
# installers are signed (see sign_file). Results:
#   build-windows/dist/Kelvaro/                      the programs, ready to run
#   build-windows/dist/Kelvaro-VERSION-windows-x64.zip        portable copy
#   build-windows/dist/Kelvaro-VERSION-windows-x64-setup.exe  per-user installer
#   build-windows/dist/Kelvaro-VERSION-windows-x64.msi        per-machine installer
# scripts/test-windows-programs.sh then tests them under Wine.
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
bash "$KELVARO_WIN_ROOT/scripts/install-deps.sh" --windows

# Qt for Windows: cached in build-windows/qt-<key> (the key from the source
# version and the options alone); else unpacked from a prebuilt archive whose
# MANIFEST records the same; else built from Debian's source.
build_qt() {
  QT_PREFIX="$(kelvaro_qt_prefix)"
  if [ -f "$QT_PREFIX/.complete" ]; then
    echo "Qt for Windows: cached in $QT_PREFIX"
    return 0
  fi
  if kelvaro_qt_from_archive "$QT_PREFIX"; then
    touch "$QT_PREFIX/.complete"
    return 0
  fi
  local src build="$QT_PREFIX-build" cmake_options=()
  src="$(kelvaro_win_source qt6-base "$KELVARO_WIN_DIR/qt-src")"
  for option in "${KELVARO_QT_CMAKE[@]}"; do
    cmake_options+=("${option//<checkout>/$KELVARO_WIN_ROOT}")
  done
  mkdir -p "$build"
  echo "Qt for Windows: building $(kelvaro_qt_source_version) into $QT_PREFIX (log in $build/build.log)"
  (
    cd "$build"
    if [ ! -f build.ninja ]; then
      "$src/configure" -prefix "$QT_PREFIX" "${KELVARO_QT_CONFIGURE[@]}" \
        -- "${cmake_options[@]}" >configure.log 2>&1 || { tail -40 configure.log >&2; exit 1; }
    fi
    nice cmake --build . --parallel "$JOBS" >build.log 2>&1 || { tail -40 build.log >&2; exit 1; }
    cmake --install . >install.log 2>&1 || { tail -40 install.log >&2; exit 1; }
  )
  kelvaro_qt_write_manifest "$QT_PREFIX/MANIFEST.txt"
  touch "$QT_PREFIX/.complete"
}

build_qt
# The offscreen platform the tests run on finds no system fonts on Windows:
# it reads Qt's own fonts folder.
mkdir -p "$QT_PREFIX/lib/fonts"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf "$QT_PREFIX/lib/fonts/"
echo "Qt ready after $((SECONDS - start)) s"
[ "$QT_ONLY" = 1 ] && exit 0

APP="$KELVARO_WIN_DIR/app"
DIST="$KELVARO_WIN_DIR/dist"
STAGE="$DIST/Kelvaro"
VERSION="$(sed -n 's/^project(Kelvaro .*VERSION \([0-9.]*\)).*/\1/p' "$KELVARO_WIN_ROOT/CMakeLists.txt")"
MINGW_GXX=x86_64-w64-mingw32-g++-posix

# The programs and the Qt tests, linked against the Qt above.
build_programs() {
  kelvaro_win_build_deps
  cmake -S "$KELVARO_WIN_ROOT" -B "$APP" -G Ninja \
    "-DCMAKE_TOOLCHAIN_FILE=$KELVARO_WIN_TOOLCHAIN" \
    "-DCMAKE_FIND_ROOT_PATH=$QT_PREFIX;$KELVARO_WIN_DEPS_PREFIX" \
    "-DCMAKE_PREFIX_PATH=$QT_PREFIX;$KELVARO_WIN_DEPS_PREFIX" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
    -DKELVARO_QT=ON -DKELVARO_TESTS=ON -DKELVARO_BENCH=OFF >/dev/null
  nice cmake --build "$APP" --parallel "$JOBS"
}

# A DLL of the MinGW runtime, from the compiler's own folders.
mingw_dll() {
  local found
  found="$("$MINGW_GXX" -print-file-name="$1")"
  [ -f "$found" ] || found="/usr/x86_64-w64-mingw32/lib/$1"
  [ -f "$found" ] || { echo "build-windows: $1 not found" >&2; return 1; }
  echo "$found"
}

# Text files for Windows readers: CRLF line ends.
crlf() { sed 's/$/\r/' "$1" >"$2"; }

# Everything the programs need beside them: Qt's DLLs and plugins, the
# MinGW runtime, the MASTER folder's note, licences. Programs and DLLs are
# shipped without their symbols (libstdc++ alone shrinks from 24 MB to 2).
collect_dist() {
  rm -rf "$STAGE"
  mkdir -p "$STAGE/platforms" "$STAGE/styles" "$STAGE/imageformats" "$STAGE/MASTER" "$STAGE/licenses"
  for program in Kelvaro_Concentrator_MBus Ser_48213_Update kelvaro; do
    x86_64-w64-mingw32-strip -o "$STAGE/$program.exe" "$APP/bin/$program.exe"
  done
  for module in Core Gui Widgets Network Concurrent; do
    cp "$QT_PREFIX/bin/Qt6$module.dll" "$STAGE/"
  done
  cp "$QT_PREFIX/plugins/platforms/qwindows.dll" "$STAGE/platforms/"
  cp "$QT_PREFIX/plugins/styles/qwindowsvistastyle.dll" "$STAGE/styles/"
  cp "$QT_PREFIX/plugins/imageformats/qico.dll" "$STAGE/imageformats/"
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$(mingw_dll "$dll")" "$STAGE/"
  done
  find "$STAGE" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
  for program in Kelvaro_Concentrator_MBus Ser_48213_Update kelvaro; do
    kelvaro_win_sign "$STAGE/$program.exe"
  done
  crlf "$KELVARO_WIN_ROOT/packaging/windows/MASTER.txt" "$STAGE/MASTER/README.txt"
  crlf "$KELVARO_WIN_ROOT/packaging/windows/README.txt" "$STAGE/README.txt"
  crlf "$KELVARO_WIN_ROOT/packaging/windows/licenses.txt" "$STAGE/licenses/README.txt"
  crlf /usr/share/common-licenses/LGPL-3 "$STAGE/licenses/LGPL-3.txt"
  crlf /usr/share/common-licenses/GPL-3 "$STAGE/licenses/GPL-3.txt"
}

# The installer's file list, from the staged folder: what it installs and
# exactly what its uninstaller removes (never PROJECTS, the INI files or
# firmware files a user put into MASTER).
write_file_lists() {
  local install="$DIST/install-files.nsh" uninstall="$DIST/uninstall-files.nsh" dir file
  : >"$install"
  : >"$uninstall"
  while IFS= read -r dir; do
    local win="${dir//\//\\}"
    echo "SetOutPath \"\$INSTDIR${win:+\\$win}\"" >>"$install"
    while IFS= read -r file; do
      echo "File \"$STAGE/${dir:+$dir/}$file\"" >>"$install"
      echo "Delete \"\$INSTDIR\\${win:+$win\\}$file\"" >>"$uninstall"
    done < <(find "$STAGE/$dir" -mindepth 1 -maxdepth 1 -type f -printf '%f\n' | sort)
  done < <(cd "$STAGE" && find . -type d -printf '%P\n' | sort)
  # Folders last, deepest first, and only when empty.
  (cd "$STAGE" && find . -mindepth 1 -type d -printf '%P\n' | sort -r) | while IFS= read -r dir; do
    echo "RMDir \"\$INSTDIR\\${dir//\//\\}\"" >>"$uninstall"
  done
}

package() {
  local base="Kelvaro-$VERSION-windows-x64"
  rm -f "$DIST/$base.zip" "$DIST/$base-setup.exe" "$DIST/$base.msi"
  (cd "$DIST" && zip -qr9 "$base.zip" Kelvaro)
  write_file_lists
  makensis -V2 -DVERSION="$VERSION" -DDIST="$DIST" -DOUTFILE="$DIST/$base-setup.exe" \
    -DICON="$KELVARO_WIN_ROOT/packaging/windows/kelvaro.ico" \
    "$KELVARO_WIN_ROOT/packaging/windows/kelvaro.nsi"
  kelvaro_win_msi "$STAGE" "$VERSION" "$DIST/$base.msi"
  kelvaro_win_sign "$DIST/$base-setup.exe"
  kelvaro_win_sign "$DIST/$base.msi"
  for file in "$base.zip" "$base-setup.exe" "$base.msi"; do
    echo "build-windows: $DIST/$file ($(du -k "$DIST/$file" | cut -f1) KB)"
  done
}

build_programs
echo "programs built after $((SECONDS - start)) s"
collect_dist
package
echo "build-windows: done after $((SECONDS - start)) s"
