#!/bin/sh
# Installs the desktop shells of `make test-desktops` (desktop-packages.txt)
# that are missing: several GB when none is there, so `make test` does not.
set -eu
here=$(dirname "$0")
missing=""
for p in $(grep -v '^#' "$here/desktop-packages.txt"); do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

sudo=""
if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=sudo; else
        echo "install-desktops: need root or sudo to install:$missing" >&2; exit 1
    fi
fi
echo "install-desktops: installing$missing"
started=$(date +%s)
$sudo apt-get update -qq
# Other installs may hold the lock for a while.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=900 $missing >/dev/null
echo "install-desktops: $(($(date +%s) - started)) s"
