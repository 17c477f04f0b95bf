#!/usr/bin/env bash
# Tests the Windows programs that build-windows.sh made, under Wine:
#  1. the Qt tests of the configurator and the updater (offscreen; the
#     serial port service opens the simulated device on COM5);
#  2. the collected programs start from their folder with nothing else on
#     the path, also unpacked from the zip into a folder "Zürich Łódź";
#  3. kelvaro.exe builds a project in a folder "Jürgen Łódź\PROJECTS\Zürich"
#     into the same images as the Linux build;
#  4. Ser_48213_Update.exe --no-window updates a simulated device (the Linux
#     kelvaro-devsim on a pseudo-terminal, seen by Wine as COM5) from those
#     folders and leaves the device memory the Linux updater leaves;
#     and kelvaro.exe scans and reads simulated M-Bus meters on COM6 as
#     the Linux build does;
#     the update report is UTF-8 with a byte order mark and CR LF, and the
#     paths it prints never show a doubled backslash;
#  4c. kelvaro.exe update, run from a batch file through cmd, prints the
#     updater's status lines and hands its exit code to the caller (0, and 1
#     for a device that refuses);
#  5. the installer installs per user under %LOCALAPPDATA%\Programs\Kelvaro
#     with Start-menu entries, the programs keep their data beside them; the
#     installed configurator (offscreen, driven by tests/install/gui_driver)
#     opens a project there and runs Update Device through the serial
#     front-end on COM5, and the simulated device holds the firmware and
#     bank.bin; the uninstaller removes the programs but leaves PROJECTS;
#  6. the MSI installs silently for every user under Program Files with
#     Start-menu entries and an entry in Installed apps; the installed
#     programs start, keep the data in %LOCALAPPDATA%\Kelvaro, make a project
#     and update the simulated device from it; a newer MSI replaces it (major
#     upgrade), and uninstalling leaves the user's projects;
#  7. the programs and both installers signed with a throw-away certificate
#     made here carry a well-formed signature of it (osslsigncode verify).
# Needs the Linux build in build/ (kelvaro, Ser_48213_Update, kelvaro-devsim).
#
#   bash scripts/test-windows-programs.sh
set -euo pipefail
source "$(dirname "$0")/windows-common.sh"

ROOT="$KELVARO_WIN_ROOT"
DIST="$KELVARO_WIN_DIR/dist"
LINUX_BIN="${KELVARO_LINUX_BIN:-$ROOT/build/bin}"
QT_PREFIX="$(kelvaro_qt_prefix)"
VERSION="$(sed -n 's/^project(Kelvaro .*VERSION \([0-9.]*\)).*/\1/p' "$ROOT/CMakeLists.txt")"
SETUP="$DIST/Kelvaro-$VERSION-windows-x64-setup.exe"
ZIP="$DIST/Kelvaro-$VERSION-windows-x64.zip"

fail() { echo "test-windows-programs: FAIL: $*" >&2; exit 1; }
step() { echo "test-windows-programs: $*"; }
[ -f "$SETUP" ] && [ -f "$ZIP" ] || fail "run scripts/build-windows.sh first"
for p in kelvaro Ser_48213_Update kelvaro-devsim; do
  [ -x "$LINUX_BIN/$p" ] || fail "$LINUX_BIN/$p missing: build the Linux programs first"
done

start=$SECONDS
kelvaro_win_wine_env
# When a simulator's pseudo-terminal closes under a console program, Wine's
# server prints a dump of all its objects (thousands of lines) on the output
# it inherited: those lines are left out.
wine_dump='^(0x[0-9a-f]+:[0-9]+: |    [0-9a-f]{4}: 0x[0-9a-f]+ |  [0-9a-f]{4}: ref=)'
exec > >(grep --line-buffered -Ev "$wine_dump") 2> >(grep --line-buffered -Ev "$wine_dump" >&2)
work="$(mktemp -d)"
devsim_pid=""
cleanup() {
  [ -n "$devsim_pid" ] && kill "$devsim_pid" 2>/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/com5" "$WINEPREFIX/dosdevices/com6"
  wineserver -k 2>/dev/null || true
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
# The Windows name of a Linux path, and back.
winpath() { winepath -w "$1" 2>/dev/null; }

# kelvaro-devsim with the given options, seen by Wine as COMn (com5, com6):
#   start_devsim COMn OPTION...   sets DEVSIM_PORT, the pseudo-terminal
#   stop_devsim                   ends it (a boot loader writes its dumps)
devsim_com=""
start_devsim() {
  devsim_com="$1"; shift
  exec 4< <(exec "$LINUX_BIN/kelvaro-devsim" "$@")
  devsim_pid=$!
  read -r -t 10 DEVSIM_PORT <&4 || fail "kelvaro-devsim $* did not start"
  rm -f "$WINEPREFIX/dosdevices/$devsim_com"
  ln -s "$DEVSIM_PORT" "$WINEPREFIX/dosdevices/$devsim_com"
}
stop_devsim() {
  kill -TERM "$devsim_pid"
  wait "$devsim_pid" 2>/dev/null || true
  devsim_pid=""
  exec 4<&-
  rm -f "$WINEPREFIX/dosdevices/$devsim_com"
}
# run_on_devsim NAME COMn OPTION... -- COMMAND...: COMMAND, given the
# simulator's pseudo-terminal as its last argument, on a fresh simulator;
# its output without CRs in $work/NAME.txt.
run_on_devsim() {
  local name="$1" com="$2" options=()
  shift 2
  while [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  start_devsim "$com" "${options[@]}"
  local status=0
  "$@" "$DEVSIM_PORT" >"$work/$name" 2>"$work/$name.err" || status=$?
  stop_devsim
  [ "$status" = 0 ] || { cat "$work/$name" "$work/$name.err" >&2; fail "$name ended with $status"; }
  tr -d '\r' <"$work/$name" >"$work/$name.txt"
}
BOOT_LOADER=(--protection 0x00048213)
# 1. Qt tests, with Qt's and the MinGW runtime's DLLs on the path; the
# serial port test gets COM5.
step "Qt tests"
start_devsim com5 "${BOOT_LOADER[@]}"
KELVARO_TEST_DEVSIM_COM=COM5 WINEPATH="$QT_PREFIX/bin;$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)");/usr/x86_64-w64-mingw32/lib" \
  ctest --test-dir "$KELVARO_WIN_DIR/app" -R 'configurator|updater' --output-on-failure --no-tests=error --timeout 300 \
  || fail "Qt tests under Wine"
stop_devsim

# 2. The programs run from their own folder, and from the unpacked zip.
export WINEPATH=""
step "programs start from their folder"
unpacked="$work/Zürich Łódź"
mkdir -p "$unpacked"
(cd "$unpacked" && unzip -q "$ZIP")
for folder in "$DIST/Kelvaro" "$unpacked/Kelvaro"; do
  for p in kelvaro Ser_48213_Update Kelvaro_Concentrator_MBus; do
    out="$(wine "$folder/$p.exe" --version 2>&1 | tr -d '\r')"
    grep -q "^$p $VERSION" <<<"$out" || fail "$folder/$p.exe --version: $out"
  done
done
grep -q "data folder: $(winpath "$unpacked/Kelvaro" | sed 's/\\/\\\\/g') (program folder)" \
  <<<"$(wine "$unpacked/Kelvaro/kelvaro.exe" --version | tr -d '\r')" || fail "the portable copy keeps its data elsewhere"

# 3. Images built in a folder with non-ASCII names equal the Linux build's.
step "kelvaro.exe build"
home="$work/Jürgen Łódź"
project="$home/PROJECTS/Zürich"
mkdir -p "$home/PROJECTS" "$home/MASTER" "$work/linux"
cp -r "$ROOT/examples/demo-project" "$project"
cp -r "$ROOT/examples/demo-project" "$work/linux/demo"
rm -f "$project"/bin/*.bin "$work/linux/demo"/bin/*.bin
wine "$DIST/Kelvaro/kelvaro.exe" build "$(winpath "$project")" >/dev/null || fail "kelvaro.exe build"
"$LINUX_BIN/kelvaro" build "$work/linux/demo" >/dev/null
for image in bank.bin bank1_K.bin; do
  cmp "$project/bin/$image" "$work/linux/demo/bin/$image" || fail "$image differs from the Linux build"
done

# 4. The windowless update against the simulated boot loader.
head -c 20000 /dev/urandom >"$home/MASTER/sim48213.sim"
windows_update() {
  # The port list finds COM5 by probing, and the port opens.
  wine "$DIST/Kelvaro/kelvaro.exe" ports | tr -d '\r' | grep -qxF "$(printf 'COM5\t\\\\.\\COM5')" || return 11
  wine "$DIST/Kelvaro/kelvaro.exe" ports --check COM5 | tr -d '\r' | grep -qxF '\\.\COM5: Port open' || return 12
  wine "$DIST/Kelvaro/Ser_48213_Update.exe" COM5 FW FR PW PR "$(winpath "$home/MASTER/sim48213.sim")" \
    "$(winpath "$project/bin")\\" --no-window
}
linux_update() {
  "$LINUX_BIN/Ser_48213_Update" "$1" FW FR PW PR "$home/MASTER/sim48213.sim" "$project/bin/" --no-window
}
step "Ser_48213_Update.exe --no-window on COM5"
for system in windows linux; do
  run_on_devsim "$system-update" com5 "${BOOT_LOADER[@]}" \
    --dump-area00 "$work/$system.area00" --dump-area01 "$work/$system.area01" -- "${system}_update"
done
grep -q "OK" "$work/windows-update.txt" || fail "no OK from the Windows updater"
cmp "$work/windows.area00" "$work/linux.area00" || fail "device program memory differs from the Linux update"
cmp "$work/windows.area01" "$work/linux.area01" || fail "device external memory differs from the Linux update"
cmp -n 20000 "$home/MASTER/sim48213.sim" <(tail -c +$((0x4000 + 1)) "$work/windows.area00") \
  || fail "the firmware is not at 0x4000"
# Wine quotes the folder by the system's rules ("...\bin\\"): the report
# named on the last line still has one backslash before its name.
report_line="$(grep '^Report: ' "$work/windows-update.txt")" || fail "no report named"
! grep -qF '\\' <<<"${report_line#Report: }" || fail "a doubled backslash: $report_line"
report="$(winepath -u "${report_line#Report: }")"
[ "$(head -c 3 "$report" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "the report has no byte order mark"
[ "$(grep -c $'\r$' "$report")" = "$(wc -l <"$report")" ] || fail "the report's lines do not end in CR LF"

# 4c. kelvaro.exe update as a script on Windows runs it: from a batch file,
# whose caller gets the exit code.
step "kelvaro.exe update from a batch file"
printf '%s\r\n' '@echo off' \
  "\"$(winpath "$DIST/Kelvaro/kelvaro.exe")\" update COM5 FW FR PW PR \"%~1\" \"%~2\" %3" \
  'exit /b %ERRORLEVEL%' >"$work/update.bat"
# batch_update [WORD] PORT: the batch file on COM5, its exit code printed.
batch_update() {
  local status=0 word=()
  [ $# -gt 1 ] && word=("$1")
  wine cmd /c "$(winpath "$work/update.bat")" "$(winpath "$home/MASTER/sim48213.sim")" \
    "$(winpath "$project/bin")\\" "${word[@]}" || status=$?
  echo "exit code $status"
  return 0
}
run_on_devsim batch-ok com5 "${BOOT_LOADER[@]}" --dump-area00 "$work/batch.area00" -- batch_update
run_on_devsim batch-refused com5 --protection 0x12345678 -- batch_update
run_on_devsim batch-word com5 --protection 0x12345678 -- batch_update 0x12345678
status_lines() { grep -v -e '^Overall: ' -e '^Report: ' -e '^exit code ' "$1"; }
diff <(status_lines "$work/windows-update.txt") <(status_lines "$work/batch-ok.txt") \
  || fail "kelvaro.exe update prints other lines than the updater"
grep -qx 'exit code 0' "$work/batch-ok.txt" || fail "kelvaro.exe update: $(tail -1 "$work/batch-ok.txt")"
cmp "$work/batch.area00" "$work/linux.area00" || fail "kelvaro.exe update left other device memory"
grep -qx 'INIT : PROTECTION' "$work/batch-refused.txt" && grep -qx 'exit code 1' "$work/batch-refused.txt" \
  || fail "a refused device: $(cat "$work/batch-refused.txt")"
grep -qx 'exit code 0' "$work/batch-word.txt" || fail "the device's own word: $(cat "$work/batch-word.txt")"

# 4b. The M-Bus master over the Win32 serial line (8E1, 2400 baud): a scan
# and a read-out of the simulated meters, the same as the Linux build's.
step "kelvaro.exe mbus scan and read on COM6"
BUS=(--mbus "$ROOT/tests/data/mbus_bus")
run_on_devsim win-scan com6 "${BUS[@]}" -- sh -c 'wine "$0" mbus scan COM6 --first 0 --last 12' "$DIST/Kelvaro/kelvaro.exe"
run_on_devsim linux-scan com6 "${BUS[@]}" -- sh -c '"$0" mbus scan "$1" --first 0 --last 12' "$LINUX_BIN/kelvaro"
cmp "$work/win-scan.txt" "$work/linux-scan.txt" || fail "the M-Bus scan differs from the Linux build's"
grep -q "^10 " "$work/win-scan.txt" || fail "the scan found no meter at address 10"
run_on_devsim win-read com6 "${BUS[@]}" -- sh -c 'wine "$0" mbus read COM6 10 --json' "$DIST/Kelvaro/kelvaro.exe"
run_on_devsim linux-read com6 "${BUS[@]}" -- sh -c '"$0" mbus read "$1" 10 --json' "$LINUX_BIN/kelvaro"
cmp "$work/win-read.txt" "$work/linux-read.txt" || fail "the M-Bus read-out differs from the Linux build's"

# 5. Installer and uninstaller.
step "installer"
local_app="$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")"
installed="$local_app/Programs/Kelvaro"
rm -rf "$installed"
wine "$SETUP" /S || fail "the installer ended with $?"
menu="$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")/Microsoft/Windows/Start Menu/Programs/Kelvaro"
for f in Kelvaro_Concentrator_MBus.exe Ser_48213_Update.exe kelvaro.exe Qt6Core.dll platforms/qwindows.dll \
         MASTER/README.txt PROJECTS Uninstall.exe; do
  [ -e "$installed/$f" ] || fail "$f is not installed"
done
[ -f "$menu/Kelvaro Configurator.lnk" ] || fail "no Start-menu entry"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvaro' >/dev/null 2>&1 \
  || fail "not listed among installed programs"
wine "$installed/kelvaro.exe" new Plant >/dev/null || fail "kelvaro.exe new in the installed copy"
[ -d "$installed/PROJECTS/Plant/bin" ] || fail "the project is not beside the programs"

# Update Device from the installed configurator, as a user runs it. The
# driver, a Qt generic plugin, and the offscreen platform (the installed
# programs have only Windows' own) come from a plugin folder of the test;
# the updater the configurator starts inherits the environment, so it loads
# them too. The offscreen platform reads its fonts from QT_QPA_FONTDIR.
# Wine hands no QT_* variable of Linux to Windows programs, but WINEQT_X
# as QT_X.
step "Update Device from the installed configurator"
driver="$KELVARO_WIN_DIR/app/tests-bin/plugins/generic/kelvaro_gui_driver.dll"
[ -f "$driver" ] || fail "$driver missing: run scripts/build-windows.sh"
plugins="$work/plugins"
mkdir -p "$plugins/generic" "$plugins/platforms"
cp "$driver" "$plugins/generic/"
cp "$QT_PREFIX/plugins/platforms/qoffscreen.dll" "$plugins/platforms/"
gui_project="$installed/PROJECTS/Plant"
cp "$ROOT/examples/demo-project/pargen.xml" "$ROOT/examples/demo-project/M_Bus.xml" "$gui_project/"
wine "$installed/kelvaro.exe" build "$(winpath "$gui_project")" >/dev/null || fail "the installed kelvaro.exe build"
cp "$home/MASTER/sim48213.sim" "$installed/MASTER/"
start_devsim com5 "${BOOT_LOADER[@]}" --dump-area00 "$work/gui.area00"
status=0
WINEQT_QPA_PLATFORM=offscreen WINEQT_PLUGIN_PATH="$(winpath "$plugins")" WINEQT_QPA_GENERIC_PLUGINS=kelvaro_gui_driver \
  WINEQT_QPA_FONTDIR="$(winpath "$QT_PREFIX/lib/fonts")" KELVARO_DRIVE_PROJECT="$(winpath "$gui_project")" \
  KELVARO_DRIVE_PORT=COM5 timeout 300 wine "$installed/Kelvaro_Concentrator_MBus.exe" >"$work/gui.log" 2>&1 \
  || status=$?
stop_devsim
[ "$status" = 0 ] || { cat "$work/gui.log" >&2; fail "Update Device from the installed configurator ended with $status"; }
grep '^gui-driver: \(result\|title\)' "$work/gui.log" | tr -d '\r'
cmp -n 20000 "$home/MASTER/sim48213.sim" <(tail -c +$((0x4000 + 1)) "$work/gui.area00") \
  || fail "Update Device did not write the firmware at 0x4000"
cmp -n "$(stat -c %s "$gui_project/bin/bank.bin")" "$gui_project/bin/bank.bin" \
  <(tail -c +$((0x24000 + 1)) "$work/gui.area00") || fail "Update Device did not write bank.bin at 0x24000"
ls "$gui_project"/bin/update-*.log >/dev/null 2>&1 || fail "Update Device left no update report"

echo "[lastproj]" >"$installed/Kelvaro_ConcentratorMBus.ini"
echo "a user's own file" >"$installed/PROJECTS/Plant/notes.txt"
step "uninstaller"
wine "$installed/Uninstall.exe" /S "_?=$(winpath "$installed")" || fail "the uninstaller ended with $?"
for f in Kelvaro_Concentrator_MBus.exe kelvaro.exe Qt6Core.dll platforms MASTER/README.txt; do
  [ ! -e "$installed/$f" ] || fail "$f is left after uninstalling"
done
[ -f "$installed/PROJECTS/Plant/notes.txt" ] && [ -f "$installed/Kelvaro_ConcentratorMBus.ini" ] \
  || fail "uninstalling removed a project or the settings"
[ ! -e "$menu" ] || fail "Start-menu entries are left"
! wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvaro' >/dev/null 2>&1 \
  || fail "still listed among installed programs"
rm -rf "$installed"

# 6. The per-machine MSI, silently, and its major upgrade.
step "MSI"
MSI="$DIST/Kelvaro-$VERSION-windows-x64.msi"
[ -f "$MSI" ] || fail "no MSI: run scripts/build-windows.sh"
winvar() { winepath -u "$(wine cmd /c "echo %$1%" 2>/dev/null | tr -d '\r')"; }
machine="$(winvar ProgramW6432)/Kelvaro"
common_menu="$(winvar ProgramData)/Microsoft/Windows/Start Menu/Programs/Kelvaro"
user_data="$local_app/Kelvaro"
rm -rf "$user_data"
installed_apps() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    grep -o 'Kelvaro [0-9][0-9.]*' | sort -u
}
wine msiexec /i "$(winpath "$MSI")" /qn || fail "msiexec /i ended with $?"
for f in Kelvaro_Concentrator_MBus.exe Ser_48213_Update.exe kelvaro.exe Qt6Core.dll platforms/qwindows.dll \
         MASTER/README.txt per-user-data.txt; do
  [ -e "$machine/$f" ] || fail "$f is not installed in Program Files"
done
# Windows puts them into every user's menu; Wine 8 into the installing user's.
msi_menu="$common_menu"
[ -e "$msi_menu" ] || msi_menu="$menu"
[ -f "$msi_menu/Kelvaro Configurator.lnk" ] && [ -f "$msi_menu/Kelvaro Serial Updater.lnk" ] \
  || fail "no Start-menu entries"
[ "$(installed_apps)" = "Kelvaro $VERSION" ] || fail "Installed apps lists: $(installed_apps)"
for p in kelvaro Ser_48213_Update Kelvaro_Concentrator_MBus; do
  out="$(wine "$machine/$p.exe" --version 2>&1 | tr -d '\r')"
  grep -q "^$p $VERSION" <<<"$out" || fail "installed $p.exe --version: $out"
done
grep -qF "data folder: $(winpath "$user_data") (per-user folder)" <<<"$(wine "$machine/kelvaro.exe" --version | tr -d '\r')" \
  || fail "the installed programs keep their data elsewhere"
wine "$machine/kelvaro.exe" new Plant >/dev/null || fail "the installed kelvaro.exe new"
plant="$user_data/PROJECTS/Plant"
[ -d "$plant/bin" ] || fail "kelvaro new did not make the project in %LOCALAPPDATA%\\Kelvaro"
wine "$machine/kelvaro.exe" build "$(winpath "$plant")" >/dev/null || fail "the installed kelvaro.exe build"
# Firmware for every user in the program folder's MASTER.
cp "$home/MASTER/sim48213.sim" "$machine/MASTER/"
msi_update() {
  wine "$machine/kelvaro.exe" update COM5 FW FR PW PR "$(winpath "$machine/MASTER/sim48213.sim")" \
    "$(winpath "$plant/bin")\\"
}
run_on_devsim msi-update com5 "${BOOT_LOADER[@]}" --dump-area00 "$work/msi.area00" -- msi_update
cmp -n 20000 "$home/MASTER/sim48213.sim" <(tail -c +$((0x4000 + 1)) "$work/msi.area00") \
  || fail "the installed programs did not write the firmware"
cmp -n "$(stat -c %s "$plant/bin/bank.bin")" "$plant/bin/bank.bin" <(tail -c +$((0x24000 + 1)) "$work/msi.area00") \
  || fail "the installed programs did not write the project"
rm "$machine/MASTER/sim48213.sim"
echo "a user's own file" >"$plant/notes.txt"

step "MSI major upgrade and uninstall"
next="$(awk -F. '{ print $1 "." $2 "." $3 + 1 }' <<<"$VERSION")"
kelvaro_win_msi "$DIST/Kelvaro" "$next" "$work/next.msi"
wine msiexec /i "$(winpath "$work/next.msi")" /qn || fail "the newer MSI ended with $?"
[ "$(installed_apps)" = "Kelvaro $next" ] || fail "after the upgrade Installed apps lists: $(installed_apps)"
[ -f "$machine/kelvaro.exe" ] || fail "the upgrade removed the programs"
wine msiexec /x "$(winpath "$work/next.msi")" /qn || fail "msiexec /x ended with $?"
for f in Kelvaro_Concentrator_MBus.exe kelvaro.exe Qt6Core.dll per-user-data.txt; do
  [ ! -e "$machine/$f" ] || fail "$f is left after uninstalling the MSI"
done
[ ! -e "$msi_menu" ] || fail "Start-menu entries are left after uninstalling the MSI"
[ -z "$(installed_apps)" ] || fail "still in Installed apps: $(installed_apps)"
[ -f "$plant/notes.txt" ] && [ -f "$plant/bin/bank.bin" ] || fail "uninstalling the MSI removed the user's project"
rm -rf "$user_data"

# 7. Signing with a throw-away certificate: a signature is present, made by
# that certificate and over the file's bytes (the chain ends in a
# certificate no one trusts, so verify is given it as its own authority).
step "signing"
password="throw-away-$RANDOM$RANDOM"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kelvaro test signing" \
  -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/sign.pfx" -passout "pass:$password"
mkdir -p "$work/signed"
cp -r "$DIST/Kelvaro" "$work/signed/"
cp "$SETUP" "$MSI" "$work/signed/"
to_sign=("$work/signed/Kelvaro/kelvaro.exe" "$work/signed/$(basename "$SETUP")" "$work/signed/$(basename "$MSI")")
signed_log="$(KELVARO_SIGN_PFX="$work/sign.pfx" KELVARO_SIGN_PASSWORD="$password" bash -c '
  source "$0"; for f in "$@"; do kelvaro_win_sign "$f"; done' "$ROOT/scripts/windows-common.sh" "${to_sign[@]}" 2>&1)" \
  || fail "signing: $signed_log"
! grep -qF "$password" <<<"$signed_log" || fail "the signing printed the password"
for f in "${to_sign[@]}"; do
  osslsigncode verify -CAfile "$work/cert.pem" -in "$f" >"$work/verify.txt" 2>&1 \
    || { cat "$work/verify.txt" >&2; fail "$(basename "$f"): no valid signature"; }
  grep -q 'Subject: /CN=Kelvaro test signing' "$work/verify.txt" || fail "$(basename "$f"): signed by another"
done
out="$(wine "$work/signed/Kelvaro/kelvaro.exe" --version 2>&1 | tr -d '\r')" || true
grep -q "^kelvaro $VERSION" <<<"$out" || fail "the signed kelvaro.exe does not start: $out"

step "all passed after $((SECONDS - start)) s"
