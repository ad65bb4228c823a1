#!/bin/sh
# Runs every benchmark program, each under its own virtual display.
# MURALO_BENCH_BASELINE=/path/to/another/muralo32 adds that build to the
# change benchmark, timed in the same run.
set -eu
build=$1
"$(dirname "$0")/install-bench-deps.sh"
. "$(dirname "$0")/xvfb.sh"
trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
export QT_QPA_PLATFORM=offscreen
found=0
for b in "$build"/bench/*_bench; do
    [ -x "$b" ] || continue
    found=1
    echo "== $(basename "$b")"
    "$b" --benchmark_counters_tabular=true
done
[ $found = 1 ] || echo "No benchmarks yet."
