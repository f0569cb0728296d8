#!/bin/sh
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer and runs them all, then
# builds the Release game with warnings as errors (what CI holds the code to).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cd "$root"
cmake --preset debug >/dev/null
cmake --build --preset debug
(cd "$root/build/debug" && ctest --output-on-failure -j "$(nproc)")
cmake --preset release-strict >/dev/null
cmake --build --preset release-strict
