#!/bin/sh
# Every C++ source laid out as .clang-format says. With --fix, rewrites the
# files in place; without, lists those that differ and fails.
# clang-format 14 is Debian 12's: another version lays some lines out
# differently, so the check insists on it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
fix=0
[ "${1:-}" = --fix ] && fix=1
tool=$(command -v clang-format-14 || true)
if [ -z "$tool" ]; then
    echo "check-format: clang-format-14 is not installed (scripts/install-deps.sh)" >&2
    exit 1
fi
cd "$root"
files=$(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
    'fuzz/*.cpp' 'fuzz/*.h' 'tools/*.cpp' 'tools/*.h' 2>/dev/null ||
    find src tests bench fuzz tools -name '*.cpp' -o -name '*.h')
if [ $fix = 1 ]; then
    echo "$files" | xargs "$tool" -i
    exit 0
fi
out=$(echo "$files" | xargs "$tool" --dry-run -Werror 2>&1) && exit 0
echo "$out" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u |
    sed 's/^/check-format: not laid out as .clang-format says (make format): /' >&2
exit 1
