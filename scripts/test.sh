#!/bin/sh
# Runs every test. Widget tests use the offscreen platform; tests that need a
# real X server get a private Xvfb display.
set -eu
build=$1
. "$(dirname "$0")/xvfb.sh"
trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
# Keep the tests away from the user's own settings and desktop.
scratch=$(mktemp -d)
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_RUNTIME_DIR="$scratch/run" XDG_CACHE_HOME="$scratch/cache"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export MURALO_X_DISPLAY="$DISPLAY"
export QT_QPA_PLATFORM=offscreen
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
