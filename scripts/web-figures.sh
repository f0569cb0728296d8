#!/bin/sh
# The browser build's figures (see tests/web/figures.mjs): download size, load to the first frame,
# simulation per frame of the autoplay, frames per second over a minute of play and on a bare
# WebGL page of the same screen. Builds the page first when there is none. FPS_SECONDS shortens
# the play and bare-page runs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
site=${CORVANE_WEB_OUT:-$root/build/web}
[ -f "$site/index.html" ] || "$root/scripts/build-web.sh"
cd "$root/tests/web"
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund
exec node figures.mjs "$site"
