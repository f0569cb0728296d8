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

# The browser build, then its tests in headless Chromium with a phone's screen (tests/web); they
# compare the page with the desktop game built above.
"$root/scripts/build-web.sh"
cd "$root/tests/web"
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund
CORVANE_DESKTOP="$root/build/debug/corvane" node --test web.test.mjs
