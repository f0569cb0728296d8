#!/bin/sh
# Builds the game (Release) and runs it. Extra arguments go to the game.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target corvane
exec "$root/build/release/corvane" "$@"
