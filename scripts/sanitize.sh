#!/bin/sh
# The sanitizer round of CI: every test built with AddressSanitizer and
# UndefinedBehaviorSanitizer and run, then every fuzz target replayed over
# its seed corpus, what `make fuzz` has learnt (when present) and the
# reproducers kept in fuzz/regressions.
#   scripts/sanitize.sh BUILD_DIR
set -eu
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/sanitize-build.sh" "$build"
export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"
"$root/scripts/test.sh" "$build"

cd "$build"
python3 "$root/fuzz/make-corpus.py" fuzz-seeds >/dev/null
export QT_QPA_PLATFORM=offscreen
failed=""
for exe in $(find fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort); do
  t=${exe#fuzz/fuzz_}
  dirs="fuzz-seeds/$t"
  [ -d "fuzz-corpus/$t" ] && dirs="$dirs fuzz-corpus/$t"
  [ -d "$root/fuzz/regressions/$t" ] && dirs="$dirs $root/fuzz/regressions/$t"
  mkdir -p fuzz-logs
  if "./$exe" -runs=0 -timeout=60 -rss_limit_mb=4096 $dirs >"fuzz-logs/replay-$t.log" 2>&1; then
    echo "replay $t: clean ($(grep -c . "fuzz-logs/replay-$t.log") log lines)"
  else
    echo "replay $t: FAILED" >&2
    tail -n 30 "fuzz-logs/replay-$t.log" >&2
    failed="$failed $t"
  fi
done
[ -z "$failed" ] || { echo "fuzz replays failed:$failed" >&2; exit 1; }
