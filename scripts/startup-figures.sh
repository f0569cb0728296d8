#!/bin/sh
# Start-up figures of a Release build:
# 1. the whole process, from exec to the launch scene's first frame drawn into a window (SDL's
#    dummy video driver: a software window, no display needed) and exit; beside it the same
#    run with no frame at all, so the first frame's own share shows;
# 2. the in-process breakdown and the main scene's real load (bench/StartupBench.cpp);
# 3. the peak resident memory of a 20-stage autoplay, when the game has --autoplay.
# Usage: scripts/startup-figures.sh [BUILD_DIR]   (default build/bench, the "bench" preset)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/bench"}
runs=${RUNS:-15}

if [ "$build" = "$root/build/bench" ]; then
    (cd "$root" && cmake --preset bench >/dev/null)
elif [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_SANITIZE=OFF \
        -DCORVANE_TESTS=OFF -DCORVANE_BENCH=ON >/dev/null
fi
cmake --build "$build" --target corvane corvane_bench >/dev/null

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
game="$build/corvane"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# Median wall time in milliseconds of `runs` runs of the game with these arguments.
median_ms() {
    i=0
    : >"$data/times"
    while [ "$i" -lt "$runs" ]; do
        start=$(date +%s%N)
        "$game" --data-dir "$data" "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        echo $(((end - start) / 1000)) >>"$data/times"
        i=$((i + 1))
    done
    sort -n "$data/times" | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1000 }'
}

echo "process start to the first drawn frame, and exit (median of $runs): $(median_ms --frames 1) ms"
echo "the same process with no frame drawn:                             $(median_ms --frames 0) ms"
echo

"$build/bench/corvane_bench" --benchmark_filter='LaunchFirstFrame|MainSceneRealLoad' 2>/dev/null
echo

/usr/bin/time -v "$game" --headless --autoplay 20 --data-dir "$data" >"$data/autoplay.txt" 2>"$data/time.txt" || true
if grep -q "unknown option '--autoplay'" "$data/autoplay.txt" "$data/time.txt"; then
    echo "20-stage autoplay: the game has no --autoplay yet; not measured"
else
    grep '^autoplay:' "$data/autoplay.txt" "$data/time.txt" | sed 's/^[^:]*://' || true
    echo "20-stage autoplay: $(grep 'Maximum resident' "$data/time.txt" | awk '{ printf "%.1f MB", $NF / 1024 }') peak resident"
fi
