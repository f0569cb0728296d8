#!/bin/sh
# The long checks, kept out of the test command: the 500-stage soak under AddressSanitizer and
# LeakSanitizer, then every fuzz target for a bounded time. Both fail on any finding.
# FUZZ_SECONDS sets the time per fuzz target (see scripts/fuzz.sh).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/soak.sh"
"$root/scripts/fuzz.sh"
