#!/bin/sh
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a while. Fails when any
# target finds a crash, a leak, a timeout or a sanitizer report.
#
#   scripts/fuzz.sh BUILD_DIR [SECONDS] [TARGET...]
#
# Each target keeps what it learnt in BUILD_DIR/fuzz-corpus/<target> and
# starts from the seeds (fuzz/make-corpus.py) and the reproducers in
# fuzz/regressions/<target>. A crashing input lands in
# BUILD_DIR/fuzz-findings/<target>; the log in BUILD_DIR/fuzz-logs.
set -eu
build=$1
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/sanitize-build.sh" "$build" fuzz_all
cd "$build"
build=$(pwd)
python3 "$root/fuzz/make-corpus.py" "$build/fuzz-seeds" >/dev/null
if [ $# -gt 0 ]; then
  targets=$*
else
  targets=$(find fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sed 's|^fuzz/fuzz_||' | sort)
fi
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
mkdir -p fuzz-logs
failed=""
for t in $targets; do
  mkdir -p "fuzz-corpus/$t" "fuzz-findings/$t" "fuzz-seeds/$t"
  regressions="$root/fuzz/regressions/$t"
  [ -d "$regressions" ] || regressions=""
  if nice "./fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="fuzz-findings/$t/" \
        "fuzz-corpus/$t" "fuzz-seeds/$t" $regressions >"fuzz-logs/$t.log" 2>&1; then
    result=clean
  else
    result=FAILED
    failed="$failed $t"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "fuzz-logs/$t.log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "fuzz-logs/$t.log" | tail -n 1)
  printf '%-16s %-7s %s runs, %s, corpus %s files\n' "$t" "$result" "${runs:-?}" \
    "${cov:-cov: ?}" "$(ls "fuzz-corpus/$t" | wc -l)"
done
if [ -n "$failed" ]; then
  echo "fuzz targets with findings:$failed (see $build/fuzz-logs, $build/fuzz-findings)" >&2
  exit 1
fi
