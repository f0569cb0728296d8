#!/bin/sh
# Makes the README's pictures (docs/home.png, docs/play.png) with the game's own --show pictures,
# drawn off-screen at a quarter of the reference canvas so the repository keeps them small.
# Usage: scripts/readme-pictures.sh [BUILD_DIR]   (default build/release, the "release" preset)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/release"}
size=${SIZE:-270x480}

if [ "$build" = "$root/build/release" ]; then
    (cd "$root" && cmake --preset release >/dev/null)
fi
cmake --build "$build" --target corvane >/dev/null

# A fresh settings folder each time: the pictures show a first start, whatever this machine
# has played.
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
mkdir -p "$root/docs"
for picture in home:home game:play; do
    screen=${picture%%:*}
    file="$root/docs/${picture#*:}.png"
    "$build/corvane" --headless --data-dir "$data" --show "$screen" --size "$size" --screenshot "$file"
    echo "$file"
done
