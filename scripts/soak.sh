#!/bin/sh
# The long soak: 500 stages played like a person (fails, revives, restarts, visits home, knife
# purchases, daily rewards, free gifts) under AddressSanitizer and LeakSanitizer, on a fresh
# settings folder. Fails on a non-zero exit, on any "error:" line or sanitizer report, and when
# the resident memory grows after warm-up by more than 10 % plus a few MB.
#   STAGES (default 500), SEED (default 1), SOAK_BUILD (default build/debug).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SOAK_BUILD:-$root/build/debug}
stages=${STAGES:-500}
seed=${SEED:-1}

if [ ! -x "$build/corvane" ] ||
    ! grep -q 'CORVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    "$root/scripts/setup.sh"
    (cd "$root" && cmake --preset debug >/dev/null)
fi
cmake --build "$build" --target corvane

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/data"

# A small quarantine: the default one fills for hundreds of MB as memory is freed, which would
# hide the game's own figures. Leaks are checked at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16:detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

started=$(date +%s)
set +e
"$build/corvane" --headless --autoplay "$stages" --soak --seed "$seed" --data-dir "$work/data" \
    >"$work/out.txt" 2>"$work/err.txt"
code=$?
set -e
seconds=$(( $(date +%s) - started ))

grep '^autoplay:' "$work/out.txt" || true
echo "soak: exit code $code, ${seconds} s wall"
failed=0
if [ "$code" -ne 0 ]; then
    echo "soak: FAILED: exit code $code"
    failed=1
fi
if grep -q 'error:\|ERROR: \(Address\|Leak\)Sanitizer\|runtime error:' "$work/err.txt"; then
    echo "soak: FAILED: errors in the log:"
    grep 'error:\|Sanitizer\|runtime error:' "$work/err.txt" | head -20
    failed=1
fi
memory=$(grep '^autoplay: memory MB' "$work/out.txt" || true)
if [ -z "$memory" ]; then
    echo "soak: FAILED: no memory line"
    failed=1
else
    # "autoplay: memory MB after warm-up A, at end B"
    warm=$(echo "$memory" | sed 's/.*warm-up \([0-9.]*\),.*/\1/')
    end=$(echo "$memory" | sed 's/.*at end \([0-9.]*\).*/\1/')
    if awk -v w="$warm" -v e="$end" 'BEGIN { exit !(e <= w * 1.10 + 8) }'; then
        echo "soak: memory flat: ${warm} MB after warm-up, ${end} MB at end (bound: 1.10 x + 8 MB)"
    else
        echo "soak: FAILED: memory grew from ${warm} MB after warm-up to ${end} MB at end"
        failed=1
    fi
fi
# The kinds of warnings, numbers left out, most frequent first.
warnings=$(grep -c '^warning:' "$work/err.txt" || true)
echo "soak: $warnings warning lines; kinds:"
grep '^warning:' "$work/err.txt" | sed 's/[0-9][0-9]*/N/g' | sort | uniq -c | sort -rn | head -10 || true
if [ "$failed" -ne 0 ]; then
    echo "soak: last lines of the error output:"
    tail -20 "$work/err.txt"
    exit 1
fi
echo "soak: passed"
