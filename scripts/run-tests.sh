#!/bin/sh
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer and runs them all.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/debug" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BENCH=OFF >/dev/null
cmake --build "$root/build/debug"
cd "$root/build/debug"
ctest --output-on-failure -j "$(nproc)"

# The browser build, then its tests in headless Chromium with a phone's screen (tests/web); they
# compare the page with the desktop game built above.
"$root/scripts/build-web.sh"
cd "$root/tests/web"
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund
CORVANE_DESKTOP="$root/build/debug/corvane" node --test web.test.mjs
