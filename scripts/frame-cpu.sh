#!/bin/sh
# Processor share of the windowed game against a plain SDL loop that draws every frame
# (bench/bare-loop), both running side by side in one virtual X display (Xvfb), read from
# /proc: first with the game idle on the home screen, then in play (the game screen, tapped
# every 0.7 s). Prints each share and the ratios.
# Usage: scripts/frame-cpu.sh [BUILD_DIR]   (default build/bench, the "bench" preset: Release
# with bench/bare-loop; configured if new)
# SECONDS_EACH (default 20) sets the length of each measurement. Installs what it needs
# (the build's packages, Xvfb and xdotool) when missing, through scripts/setup.sh.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/bench"}
length=${SECONDS_EACH:-20}
"$root/scripts/setup.sh" xdotool
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "frame-cpu: needs $tool (apt-get install xvfb xdotool)" >&2; exit 2; }
done
if [ "$build" = "$root/build/bench" ]; then
    (cd "$root" && cmake --preset bench >/dev/null)
elif [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_SANITIZE=OFF \
        -DCORVANE_TESTS=OFF -DCORVANE_BENCH=ON >/dev/null
fi
cmake --build "$build" --target corvane bare-loop >/dev/null

work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids="$!"
export DISPLAY="$display" SDL_AUDIODRIVER=dummy
sleep 1
ticks=$(getconf CLK_TCK)

# Processor ticks (user + system, every thread) the process has used so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# share NAME GAME_PID BARE_PID: measures both for `length` seconds and prints their shares.
measure() {
    g0=$(cpu_ticks "$2"); b0=$(cpu_ticks "$3")
    sleep "$length"
    g1=$(cpu_ticks "$2"); b1=$(cpu_ticks "$3")
    awk -v n="$1" -v g=$((g1 - g0)) -v b=$((b1 - b0)) -v t="$ticks" -v s="$length" 'BEGIN {
        gs = g / t / s; bs = b / t / s
        printf "%-5s game %5.1f %% of a core, bare loop %5.1f %%, ratio %.3f\n", n, gs * 100, bs * 100, (bs > 0 ? gs / bs : 0)
    }'
}

run() {  # run NAME GAME_ARGS...: the game and the bare loop side by side
    name=$1
    shift
    data="$work/data-$name"
    mkdir -p "$data"
    "$build/corvane" --data-dir "$data" "$@" >"$work/game-$name.log" 2>&1 &
    game=$!
    "$build/bench/bare-loop" --seconds $((length + 10)) --sprites "$build/content/sprites" >"$work/bare-$name.log" 2>&1 &
    bare=$!
    pids="$pids $game $bare"
    # Launch, the screen's entrance and the first rasters are not what is measured.
    sleep 5
    if [ "$name" = play ]; then
        window=$(xdotool search --sync --pid "$game" 2>/dev/null | head -n 1)
        ( while kill -0 "$game" 2>/dev/null; do
              xdotool mousemove --window "$window" 270 600 click 1 2>/dev/null || true
              sleep 0.7
          done ) &
        pids="$pids $!"
    fi
    measure "$name" "$game" "$bare"
    kill "$game" "$bare" 2>/dev/null || true
    wait "$game" 2>/dev/null || true
    wait "$bare" 2>/dev/null || true
}

run idle --show home
run play --show game
