#!/bin/sh
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer and runs them all.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/debug" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BENCH=OFF >/dev/null
cmake --build "$root/build/debug"
cd "$root/build/debug"
ctest --output-on-failure -j "$(nproc)"
