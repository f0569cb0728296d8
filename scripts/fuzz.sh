#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a bounded time. Any finding fails the run; its input is minimised and kept in
# fuzz/regressions/<target>/, where the corpus test of the normal build replays it.
#
#   scripts/fuzz.sh [seconds per target] [target...]
#
# FUZZ_SECONDS (default 60) and FUZZ_JOBS (targets run at once, default 4) are read when no
# argument says otherwise; FUZZ_BUILD_DIR moves the build folder (default build/fuzz).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
if [ $# -gt 0 ]; then
    seconds=$1
    shift
fi
case "$seconds" in
    '' | *[!0-9]*) echo "fuzz: seconds must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac
jobs=${FUZZ_JOBS:-4}
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
all="json_document content_loader sprite_manifest services_config media_header settings_store"
targets=${*:-$all}

"$root/scripts/setup.sh"
CC=${FUZZ_CC:-clang-14} CXX=${FUZZ_CXX:-clang++-14} cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF >/dev/null
names=""
for t in $targets; do names="$names fuzz_$t"; done
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $names

# The targets write each input to files under TMPDIR: in memory when the machine allows (the
# settings target runs five times faster there), else inside the build folder.
if [ -n "${FUZZ_TMPDIR:-}" ]; then
    TMPDIR=$FUZZ_TMPDIR
elif [ -d /dev/shm ] && [ -w /dev/shm ]; then
    TMPDIR=$(mktemp -d /dev/shm/corvane-fuzz.XXXXXX)
    trap 'rm -rf "$TMPDIR"' EXIT
else
    TMPDIR="$build/tmp"
fi
export TMPDIR
mkdir -p "$TMPDIR"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"

# One target: new inputs go to a work corpus in the build folder, so the checked-in seeds stay
# small and hand-made.
run_one() {
    local t=$1 work="$build/work/$1"
    local bin="$build/fuzz/fuzz_$t"
    rm -rf "$work/artifacts"
    mkdir -p "$work/corpus" "$work/artifacts" "$root/fuzz/corpus/$t" "$root/fuzz/regressions/$t"
    local dict=()
    case "$t" in
        json_document | content_loader | sprite_manifest | services_config) dict=(-dict="$root/fuzz/json.dict") ;;
    esac
    local status=0 started=$SECONDS
    "$bin" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" "$root/fuzz/corpus/$t" "$root/fuzz/regressions/$t" \
        >"$work/log" 2>&1 || status=$?
    local took=$((SECONDS - started))
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
    local found=0
    for artifact in "$work"/artifacts/*; do
        [ -e "$artifact" ] || continue
        found=1
        local name kept
        name=$(basename "$artifact")
        kept="$root/fuzz/regressions/$t/$name"
        # Minimising reruns the input many times; a timeout or out-of-memory input is kept as found.
        case "$name" in
            crash-* | leak-*)
                "$bin" -minimize_crash=1 -runs=20000 -timeout=10 -exact_artifact_path="$work/min-$name" \
                    "$artifact" >"$work/minimise-$name.log" 2>&1 || true
                if [ -s "$work/min-$name" ]; then cp "$work/min-$name" "$kept"; else cp "$artifact" "$kept"; fi
                ;;
            *) cp "$artifact" "$kept" ;;
        esac
        echo "fuzz: $t found a fault; input kept as ${kept#"$root"/} (log: $work/log)"
    done
    if [ "$status" -ne 0 ] && [ "$found" -eq 0 ]; then
        echo "fuzz: $t stopped with status $status without an input (log: $work/log)"
        found=1
    fi
    echo "fuzz: $t ran ${took}s, ${runs:-?} executions, $([ "$found" -eq 0 ] && echo "nothing found" || echo "FOUND")"
    return "$found"
}

failed=0
running=0
for t in $targets; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
    run_one "$t" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
