#!/bin/bash
# The updater's traffic with the simulated boot loader, recorded for two
# builds and compared: every character each way, in order, without times.
#
#   scripts/compare-update-traffic.sh OLD_BIN NEW_BIN [DEVSIM]
#
# OLD_BIN and NEW_BIN are the bin/ folders of two builds (each with
# Ser_48213_Update); DEVSIM is the kelvaro-devsim that records (it needs
# --trace; by default NEW_BIN's). The same update runs on each build: a
# clean line, then a line with seeded faults and late line ends. Exits 0
# when every pair of traces is identical; the traces stay in the folder it
# prints.
set -euo pipefail
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen

old=${1:?OLD_BIN}
new=${2:?NEW_BIN}
devsim=${3:-$new/kelvaro-devsim}
work=$(mktemp -d /tmp/kelvaro-traffic-XXXXXX)
echo "traces in $work"

# One image pair for both builds.
mkdir -p "$work/images/MASTER" "$work/images/bin"
head -c 40000 /dev/urandom >"$work/images/MASTER/sim48213.sim"
head -c 3000 /dev/urandom >"$work/images/bin/bank.bin"

# run NAME BIN DEVSIM-OPTIONS...: one update; the trace goes to NAME.trace.
run() {
    local name=$1 bin=$2
    shift 2
    local dir="$work/$name"
    cp -r "$work/images" "$dir"
    coproc SIM { exec "$devsim" --trace "$work/$name.trace" "$@"; }
    local port
    read -r port <&"${SIM[0]}"
    KELVARO_DATA_DIR="$dir" "$bin/Ser_48213_Update" "$port" FW FR PW PR "$dir/MASTER/sim48213.sim" "$dir/bin/" \
        --no-window >"$work/$name.out" 2>&1 || echo "$name: the update ended with $?" >>"$work/$name.out"
    kill -TERM "$SIM_PID"
    wait "$SIM_PID" || true
}

status=0
for scenario in clean faults; do
    options=()
    [ "$scenario" = faults ] && options=(--fault-rate 3% --fault-seed 7 --line-end 2-6)
    for build in old new; do
        bin=$old
        [ "$build" = new ] && bin=$new
        run "$scenario-$build" "$bin" "${options[@]}"
    done
    lines=$(wc -l <"$work/$scenario-new.trace")
    if cmp -s "$work/$scenario-old.trace" "$work/$scenario-new.trace"; then
        echo "$scenario: identical ($lines lines)"
    else
        echo "$scenario: DIFFERENT"
        diff "$work/$scenario-old.trace" "$work/$scenario-new.trace" | head -20
        status=1
    fi
done
exit $status
