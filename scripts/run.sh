#!/usr/bin/env bash
# Builds the programs and starts the configurator. Without a display it
# shows the headless path instead: the demo project compiled by `kelvaro
# build` and its network image shown by `kelvaro dump`.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARO_TESTS=OFF -DKELVARO_BENCH=OFF
cmake --build build -j "$(nproc)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/bin/Kelvaro_Concentrator_MBus ]; then
  exec build/bin/Kelvaro_Concentrator_MBus "$@"
fi

echo "No display: building the demo project with kelvaro instead."
echo "(Start the configurator in a virtual display with: xvfb-run -a build/bin/Kelvaro_Concentrator_MBus)"
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
cp -r examples/demo-project "$demo/"
build/bin/kelvaro build "$demo/demo-project"
build/bin/kelvaro dump --project "$demo/demo-project" "$demo/demo-project/bin/bank.bin"
