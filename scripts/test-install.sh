#!/usr/bin/env bash
# Installs a built kelvaro .deb into a throw-away root (dpkg --root, no
# container needed) and runs it there as an unprivileged user whose program
# folder is read-only: the configurator must start, and its data, a new
# project and the images built by kelvaro must all land in that user's data
# folder, nothing beside the programs. Then the installed configurator
# (offscreen) updates a simulated device: it opens the project in the user's
# folder, runs Update Device through the serial front-end, which starts the
# installed Ser_48213_Update from beside it, and the simulator's memory must
# hold the firmware and bank.bin. The device wants a protection word that
# only the Ser_48213_Update.ini beside the programs names, so the update
# also shows that this file is read when the user's folder has none.
#
# The configurator has no scripting of its own: tests/install/gui_driver.cpp,
# a Qt generic plugin that the configurator and the updater it starts load
# from the throw-away folder (QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS,
# never part of the package), presses its buttons by their names. It is
# built here from the sources unless KELVARO_GUI_DRIVER names a built one.
#   bash scripts/test-install.sh build-package/kelvaro_1.0.0_amd64.deb
set -euo pipefail
export LC_ALL=C.UTF-8
deb=$(realpath "$1")
repo=$(realpath "$(dirname "$0")/..")
examples="$repo/examples/demo-project"

work=$(mktemp -d)
devsim_pid=""
cleanup() {
  if [ -n "$devsim_pid" ]; then kill "$devsim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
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
as_user_prefix=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups
  env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen)
as_user() {
  "${as_user_prefix[@]}" "$@"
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

# The driver of the configurator's windows.
plugins="$work/plugins"
driver="$plugins/generic/kelvaro_gui_driver.so"
mkdir -p "$plugins/generic"
if [ -n "${KELVARO_GUI_DRIVER:-}" ]; then
  cp "$KELVARO_GUI_DRIVER" "$driver"
else
  cmake -S "$repo/tests/install" -B "$work/driver-build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$work/driver.log" 2>&1 \
    && cmake --build "$work/driver-build" >>"$work/driver.log" 2>&1 \
    || { cat "$work/driver.log" >&2; fail "the GUI driver does not build"; }
  cp "$work/driver-build/plugins/generic/kelvaro_gui_driver.so" "$driver"
fi
chmod 755 "$driver"

# The administrator's updater settings beside the programs; the user's data
# folder has none. Without them the updater expects 0x00048213 and the
# device below refuses it.
printf '[Device]\r\nProtectionWord=0x12345678\r\n' >"$bin/Ser_48213_Update.ini"
[ ! -e "$data/Ser_48213_Update.ini" ] || fail "the user's folder already has Ser_48213_Update.ini"
head -c 20000 /dev/urandom >"$data/MASTER/sim48213.sim"
chown "$user" "$data/MASTER/sim48213.sim"
project="$data/PROJECTS/Plant1"

# The simulated device, run by the same user; its first line is its port.
# (setpriv and env replace themselves: $! is the simulator's own process.)
"${as_user_prefix[@]}" "$bin/kelvaro-devsim" --protection 0x12345678 --dump-area00 "$home/area00.bin" \
  >"$work/devsim.out" 2>"$work/devsim.err" &
devsim_pid=$!
for _ in $(seq 100); do
  [ -s "$work/devsim.out" ] && break
  sleep 0.1
done
port=$(head -n 1 "$work/devsim.out")
[ -n "$port" ] || { cat "$work/devsim.err" >&2; fail "kelvaro-devsim gave no port"; }

if ! as_user env QT_PLUGIN_PATH="$plugins" QT_QPA_GENERIC_PLUGINS=kelvaro_gui_driver \
       KELVARO_DRIVE_PROJECT="$project" KELVARO_DRIVE_PORT="$port" timeout 300 "$bin/Kelvaro_Concentrator_MBus" >"$work/gui.log" 2>&1; then
  cat "$work/gui.log" >&2
  fail "Update Device from the installed configurator"
fi
grep '^gui-driver: \(result\|title\)' "$work/gui.log"

kill "$devsim_pid"
wait "$devsim_pid" || fail "kelvaro-devsim did not write its memory"
devsim_pid=""
cmp -s -i 16384:0 -n 20000 "$home/area00.bin" "$data/MASTER/sim48213.sim" \
  || fail "the device does not hold the firmware at 0x4000"
cmp -s -i 147456:0 -n "$(stat -c %s "$project/bin/bank.bin")" "$home/area00.bin" "$project/bin/bank.bin" \
  || fail "the device does not hold bank.bin at 0x24000"
report=$(ls "$project"/bin/update-*.log | head -n 1)
grep -qx 'protection word: 0x12345678 (accepted)' "$report" \
  || fail "the updater did not use the Ser_48213_Update.ini beside it ($report)"

# Nothing was written beside the programs.
extra=$(find "$bin" -mindepth 1 ! -name Kelvaro_Concentrator_MBus ! -name Ser_48213_Update ! -name kelvaro \
  ! -name kelvaro-devsim ! -name Ser_48213_Update.ini)
[ -z "$extra" ] || fail "written beside the programs: $extra"
echo "test-install: OK ($(basename "$deb") installed into a throw-away root; data in the user's folder;" \
  "the installed configurator updated a simulated device)"
