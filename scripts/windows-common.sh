# Shared by test-windows.sh and build-windows.sh: Debian packages for the
# MinGW-w64 cross-build and Wine, deb-src lines, and Wine set up headless.
# Sourced, not run.

KELVARO_WIN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KELVARO_WIN_DIR="${KELVARO_WIN_DIR:-$KELVARO_WIN_ROOT/build-windows}"
KELVARO_WIN_DEPS="$KELVARO_WIN_DIR/deps"
KELVARO_WIN_TOOLCHAIN="$KELVARO_WIN_ROOT/cmake/mingw-w64-x86_64.cmake"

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
