#!/bin/sh
# Packages only the benchmarks use: real wallpapers to render and
# vipsthumbnail to compare thumbnails with. Missing ones are installed when
# possible; without them the benchmarks generate pictures of the same kinds
# and skip the vipsthumbnail comparison.
set -u
missing=""
for p in plasma-workspace-wallpapers libvips-tools; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
sudo=""
if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null 2>&1 && sudo=sudo || { echo "bench: cannot install$missing" >&2; exit 0; }
fi
echo "bench: installing$missing"
$sudo apt-get update -qq || true
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null ||
    echo "bench: could not install$missing; using generated pictures" >&2
exit 0
