#!/bin/sh
# Builds the game (Release) and runs it. Extra arguments go to the game.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target corvane
exec "$root/build/release/corvane" "$@"
