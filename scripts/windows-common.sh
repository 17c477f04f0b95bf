# Shared by the Windows scripts: Debian packages for the MinGW-w64
# cross-build and Wine, deb-src lines, Wine set up headless, and where Qt for
# Windows is (its cache key, a prebuilt archive that fits). Sourced, not run.

# Wine maps file names through the Unix locale: without a UTF-8 one, a
# folder "Łódź" cannot be created. Every script that sources this runs in it.
export LC_ALL=C.UTF-8

KELVARO_WIN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KELVARO_WIN_DIR="${KELVARO_WIN_DIR:-$KELVARO_WIN_ROOT/build-windows}"
KELVARO_WIN_DEPS="$KELVARO_WIN_DIR/deps"
KELVARO_WIN_TOOLCHAIN="$KELVARO_WIN_ROOT/cmake/mingw-w64-x86_64.cmake"

# Prebuilt Qt archives (qt-*-mingw-w64-x86_64.tar.xz with a MANIFEST.txt):
# the shared toolchains folder beside the checkout, or KELVARO_QT_ARCHIVES.
KELVARO_QT_ARCHIVES="${KELVARO_QT_ARCHIVES:-$KELVARO_WIN_ROOT/../shared/toolchains}"

# Qt's configure line for Windows. With the source version it names the
# cache; a prebuilt Qt is taken only when its MANIFEST records the same.
KELVARO_QT_CONFIGURE=(-xplatform win32-g++ -qt-host-path /usr -release -shared
  -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-openssl -no-zstd
  -no-libjpeg -qt-zlib -qt-libpng -qt-freetype -qt-harfbuzz -qt-pcre
  -qt-doubleconversion -no-feature-sql -no-feature-printsupport
  -no-feature-vulkan -no-feature-tabletevent -no-feature-opengl)
# CMake's options; the checkout's own folder is written <checkout> where the
# configuration is compared or hashed, so a Qt built in one clone serves all.
KELVARO_QT_CMAKE=(-G Ninja "-DCMAKE_TOOLCHAIN_FILE=<checkout>/cmake/mingw-w64-x86_64.cmake"
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)

kelvaro_as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the named Debian packages that are missing.
kelvaro_win_install() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  kelvaro_as_root apt-get update -qq
  kelvaro_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# apt-get source needs deb-src lines: derive them from the machine's active
# deb lines (one-line lists and deb822 .sources alike).
kelvaro_win_deb_src() {
  local out=/etc/apt/sources.list.d/kelvaro-deb-src.list
  if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  local tmp; tmp="$(mktemp)"
  {
    grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | sed 's/^deb /deb-src /'
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk '
        function flush() {
          if (types ~ /(^| )deb( |$)/ && uris != "" && suites != "")
            { n = split(suites, s, " ");
              for (i = 1; i <= n; i++) print "deb-src " signed uris " " s[i] " " comps }
          types = uris = suites = comps = signed = ""
        }
        /^[[:space:]]*$/ { flush(); next }
        /^Types:/      { sub(/^Types:[[:space:]]*/, "");      types = $0 }
        /^URIs:/       { sub(/^URIs:[[:space:]]*/, "");       uris = $0 }
        /^Suites:/     { sub(/^Suites:[[:space:]]*/, "");     suites = $0 }
        /^Components:/ { sub(/^Components:[[:space:]]*/, ""); comps = $0 }
        /^Signed-By:/  { sub(/^Signed-By:[[:space:]]*/, "");  signed = "[signed-by=" $0 "] " }
        END { flush() }' "$f"
    done
  } | grep -v -e nodesource -e cloud.google | sort -u >"$tmp"
  kelvaro_as_root install -m 644 "$tmp" "$out"
  rm -f "$tmp"
  kelvaro_as_root apt-get update -qq
}

# Fetches and unpacks Debian's source of PACKAGE into DIR (once); prints
# the unpacked folder.
kelvaro_win_source() {
  local package="$1" dir="$2"
  mkdir -p "$dir"
  local found
  found="$(find "$dir" -mindepth 1 -maxdepth 1 -type d -name "${package}-*" | head -1)"
  if [ -z "$found" ]; then
    kelvaro_win_deb_src
    kelvaro_win_install dpkg-dev
    (cd "$dir" && apt-get source -qq "$package" >/dev/null 2>&1) || {
      echo "apt-get source $package failed" >&2; return 1; }
    found="$(find "$dir" -mindepth 1 -maxdepth 1 -type d -name "${package}-*" | head -1)"
  fi
  echo "$found"
}

# Wine without a display, quiet, with its prefix in the build folder.
kelvaro_win_wine_env() {
  export WINEPREFIX="${WINEPREFIX:-$KELVARO_WIN_DIR/wineprefix}"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    env -u DISPLAY wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
  fi
}

# pugixml (Debian's source) and GoogleTest (/usr/src/googletest) as static
# MinGW-w64 libraries under build-windows/deps/install, built once.
kelvaro_win_build_deps() {
  local prefix="$KELVARO_WIN_DEPS/install"
  local common=(-G Ninja "-DCMAKE_TOOLCHAIN_FILE=$KELVARO_WIN_TOOLCHAIN"
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "-DCMAKE_INSTALL_PREFIX=$prefix")
  if [ ! -f "$KELVARO_WIN_DEPS/pugixml.done" ]; then
    local src
    src="$(kelvaro_win_source pugixml "$KELVARO_WIN_DEPS/src")"
    cmake -S "$src" -B "$KELVARO_WIN_DEPS/build-pugixml" "${common[@]}" \
      -DPUGIXML_BUILD_TESTS=OFF >/dev/null
    cmake --build "$KELVARO_WIN_DEPS/build-pugixml" >/dev/null
    cmake --install "$KELVARO_WIN_DEPS/build-pugixml" >/dev/null
    touch "$KELVARO_WIN_DEPS/pugixml.done"
  fi
  if [ ! -f "$KELVARO_WIN_DEPS/googletest.done" ]; then
    kelvaro_win_install googletest
    cmake -S /usr/src/googletest -B "$KELVARO_WIN_DEPS/build-googletest" "${common[@]}" \
      -Dgtest_force_shared_crt=ON >/dev/null
    cmake --build "$KELVARO_WIN_DEPS/build-googletest" >/dev/null
    cmake --install "$KELVARO_WIN_DEPS/build-googletest" >/dev/null
    touch "$KELVARO_WIN_DEPS/googletest.done"
  fi
  export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig"
  export PKG_CONFIG_SYSROOT_DIR=/
  KELVARO_WIN_DEPS_PREFIX="$prefix"
}

# The Debian source of the Qt to build: the one the host's moc, rcc and uic
# come from, which must be the same version ("qt6-base 6.4.2+dfsg-10").
kelvaro_qt_source_version() {
  dpkg-query -W -f='${source:Package} ${source:Version}' qt6-base-dev-tools 2>/dev/null
}

# What a Qt for Windows was built from, one line each: "source: …",
# "configure: …", "cmake: …" (options separated by single blanks).
kelvaro_qt_wanted() {
  echo "source: $(kelvaro_qt_source_version)"
  echo "configure: ${KELVARO_QT_CONFIGURE[*]}"
  echo "cmake: ${KELVARO_QT_CMAKE[*]}"
}

# The same read from a MANIFEST.txt: "source package: NAME VERSION (…)" and
# the indented option lines below "configure options:" and "cmake options:".
kelvaro_qt_manifest() {
  awk '
    /^source package:/ { sub(/^source package:[[:space:]]*/, ""); split($0, w, " "); source = w[1] " " w[2]; part = ""; next }
    /^configure options:/ { part = "configure"; next }
    /^cmake options:/ { part = "cmake"; next }
    /^[[:space:]]+[^[:space:]]/ { if (part != "") { $1 = $1; text[part] = text[part] (text[part] == "" ? "" : " ") $0 }; next }
    { part = "" }
    END { print "source: " source; print "configure: " text["configure"]; print "cmake: " text["cmake"] }
  ' "$1"
}

# The MANIFEST a Qt built here gets, in the form the archives carry.
kelvaro_qt_write_manifest() {
  {
    echo "Qt for 64-bit Windows, cross-built with Debian's MinGW-w64 by scripts/build-windows.sh."
    echo
    echo "source package: $(kelvaro_qt_source_version) (apt-get source qt6-base)"
    echo "configure options:"
    echo "  ${KELVARO_QT_CONFIGURE[*]}"
    echo "cmake options:"
    echo "  ${KELVARO_QT_CMAKE[*]}"
  } >"$1"
}

# The cache folder of the Qt the build asks for: build-windows/qt-<key>,
# the key hashed from the source version and the options only.
kelvaro_qt_prefix() {
  echo "$KELVARO_WIN_DIR/qt-$(kelvaro_qt_wanted | sha1sum | cut -c1-12)"
}

# Unpacks the first prebuilt archive whose MANIFEST (the one inside, not the
# name) records the wanted source and options into PREFIX. Fails when none
# fits.
kelvaro_qt_from_archive() {
  local prefix="$1" wanted archive beside tmp inner
  wanted="$(kelvaro_qt_wanted)"
  mkdir -p "$KELVARO_WIN_DIR"
  for archive in "$KELVARO_QT_ARCHIVES"/qt-*-mingw-w64-x86_64.tar.xz; do
    [ -f "$archive" ] || continue
    beside="${archive%.tar.xz}.MANIFEST.txt"
    # The copy beside the archive spares unpacking one that cannot fit.
    if [ -f "$beside" ] && [ "$(kelvaro_qt_manifest "$beside")" != "$wanted" ]; then
      echo "Qt for Windows: $archive was built from another source or with other options" >&2
      continue
    fi
    tmp="$(mktemp -d "$KELVARO_WIN_DIR/qt-unpack.XXXXXX")"
    if ! tar -C "$tmp" -xJf "$archive"; then
      rm -rf "$tmp"
      continue
    fi
    inner="$(find "$tmp" -mindepth 2 -maxdepth 2 -name MANIFEST.txt | head -1)"
    if [ -n "$inner" ] && [ "$(kelvaro_qt_manifest "$inner")" = "$wanted" ] \
       && [ -f "$(dirname "$inner")/lib/cmake/Qt6/Qt6Config.cmake" ]; then
      rm -rf "$prefix"
      mv "$(dirname "$inner")" "$prefix"
      rm -rf "$tmp"
      echo "Qt for Windows: taken from $archive"
      return 0
    fi
    rm -rf "$tmp"
    echo "Qt for Windows: $archive does not hold what its MANIFEST must record" >&2
  done
  return 1
}

# Signs FILE in place (a program, the per-user installer, the MSI) when
# KELVARO_SIGN_PFX (a PKCS#12 file with the certificate and its key) and
# KELVARO_SIGN_PASSWORD are set; KELVARO_SIGN_TIMESTAMP_URL, when set, names
# the RFC 3161 time-stamping server. The password reaches osslsigncode
# through a pipe: it is never on a command line nor in the output.
kelvaro_win_sign() {
  local file="$1"
  [ -n "${KELVARO_SIGN_PFX:-}" ] && [ -n "${KELVARO_SIGN_PASSWORD:-}" ] || return 0
  local options=(-pkcs12 "$KELVARO_SIGN_PFX" -h sha256 -n "Kelvaro")
  [ -n "${KELVARO_SIGN_TIMESTAMP_URL:-}" ] && options+=(-ts "$KELVARO_SIGN_TIMESTAMP_URL")
  rm -f "$file.signed"
  if ! osslsigncode sign "${options[@]}" -readpass <(printf '%s' "$KELVARO_SIGN_PASSWORD") \
       -in "$file" -out "$file.signed" >"$file.sign.log" 2>&1; then
    echo "signing $file failed:" >&2
    cat "$file.sign.log" >&2
    rm -f "$file.signed" "$file.sign.log"
    return 1
  fi
  rm -f "$file.sign.log"
  mv "$file.signed" "$file"
  echo "signed $(basename "$file")"
}

# The per-machine MSI of the programs staged in STAGE, as version VERSION,
# into OUT: the staged files plus the marker that keeps each user's data in
# %LOCALAPPDATA%\Kelvaro (packaging/windows/kelvaro.wxs). wixl takes the
# files' paths relative to the folder it runs in.
kelvaro_win_msi() {
  local stage="$1" version="$2" out="$3" msi
  msi="$(mktemp -d)"
  cp -r "$stage" "$msi/stage"
  sed 's/$/\r/' "$KELVARO_WIN_ROOT/packaging/windows/per-user-data.txt" >"$msi/stage/per-user-data.txt"
  cp "$KELVARO_WIN_ROOT/packaging/windows/kelvaro.wxs" "$KELVARO_WIN_ROOT/packaging/windows/kelvaro.ico" "$msi/"
  (cd "$msi/stage" && find . -type f -printf '%P\n' | sort) |
    wixl-heat --prefix "" --var var.SourceDir --component-group ProgramFiles --directory-ref INSTALLDIR \
      --win64 >"$msi/files.wxs"
  (cd "$msi" && wixl -a x64 -D Version="$version" -D Win64=yes -D SourceDir=stage -D Icon=kelvaro.ico \
     -o "$out" kelvaro.wxs files.wxs) || { rm -rf "$msi"; return 1; }
  rm -rf "$msi"
}
