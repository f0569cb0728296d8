#!/bin/sh
# Serves the browser build (build/web/, made by scripts/build-web.sh) on 127.0.0.1 for a local
# look: open the address it prints. PORT changes the port (default 8080).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
site=${CORVANE_WEB_OUT:-$root/build/web}
if [ ! -f "$site/index.html" ]; then
    echo "serve-web: no build in $site; run scripts/build-web.sh first" >&2
    exit 1
fi
exec node "$root/tests/web/serve.mjs" "$site" "${PORT:-8080}"
