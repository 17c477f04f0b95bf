#!/usr/bin/env bash
# Installs a built kelvaro .deb into a throw-away root (dpkg --root, no
# container needed) and runs it there as an unprivileged user whose program
# folder is read-only: the configurator must start, and its data, a new
# project and the images built by kelvaro must all land in that user's data
# folder, nothing beside the programs.
#   bash scripts/test-install.sh build-package/kelvaro_1.0.0_amd64.deb
set -euo pipefail
deb=$(realpath "$1")
examples=$(realpath "$(dirname "$0")/../examples/demo-project")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The libraries it needs are this machine's; the throw-away root has none.
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 \
  || { cat "$work/dpkg.log" >&2; exit 1; }

fail() { echo "test-install: FAIL: $*" >&2; exit 1; }
for f in usr/bin/Kelvaro_Concentrator_MBus usr/bin/Ser_48213_Update usr/bin/kelvaro usr/bin/kelvaro-devsim \
         usr/share/applications/com.kelvaro.Configurator.desktop \
         usr/share/metainfo/com.kelvaro.Configurator.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/com.kelvaro.Configurator.svg \
         usr/share/man/man1/kelvaro.1.gz usr/share/bash-completion/completions/kelvaro \
         usr/share/doc/kelvaro/README.Debian usr/share/kelvaro/MASTER; do
  [ -e "$root/$f" ] || fail "$f is not installed"
done

# An unprivileged user with a home of its own.
user=nobody
home="$work/home"
mkdir -p "$home"
chown "$user" "$home"
as_user() {
  setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen "$@"
}
data="$home/.local/share/kelvaro"
bin="$root/usr/bin"

as_user "$bin/kelvaro" --version | tee "$work/version.txt"
grep -qx "data folder: $data (per-user folder)" "$work/version.txt" || fail "kelvaro --version names another data folder"
as_user "$bin/Ser_48213_Update" --version | grep -q '^Ser_48213_Update ' || fail "Ser_48213_Update --version"
as_user "$bin/kelvaro-devsim" --version | grep -q '^kelvaro-devsim ' || fail "kelvaro-devsim --version"
as_user "$bin/Kelvaro_Concentrator_MBus" --version | grep -qx "data folder: $data (per-user folder)" \
  || fail "Kelvaro_Concentrator_MBus --version"

# The configurator starts (offscreen) and makes its folders in the user's
# data folder; it is ended after a few seconds.
set +e
as_user timeout 5 "$bin/Kelvaro_Concentrator_MBus"
status=$?
set -e
[ "$status" = 124 ] || fail "the configurator ended by itself with $status"
[ -d "$data/MASTER" ] && [ -d "$data/PROJECTS" ] || fail "MASTER and PROJECTS are not in $data"

# A project made through the core, then built by kelvaro.
as_user "$bin/kelvaro" new Plant1 | grep -qx "$data/PROJECTS/Plant1" || fail "kelvaro new"
cp "$examples/pargen.xml" "$examples/M_Bus.xml" "$data/PROJECTS/Plant1/"
chown "$user" "$data/PROJECTS/Plant1/"*.xml
as_user "$bin/kelvaro" build "$data/PROJECTS/Plant1"
[ -s "$data/PROJECTS/Plant1/bin/bank.bin" ] || fail "bank.bin was not built in the user's project"
as_user "$bin/kelvaro" dump "$data/PROJECTS/Plant1/bin/bank.bin" >/dev/null || fail "kelvaro dump"

# Nothing was written beside the programs.
extra=$(find "$bin" -mindepth 1 ! -name Kelvaro_Concentrator_MBus ! -name Ser_48213_Update ! -name kelvaro ! -name kelvaro-devsim)
[ -z "$extra" ] || fail "written beside the programs: $extra"
echo "test-install: OK ($(basename "$deb") installed into a throw-away root; data in the user's folder)"
