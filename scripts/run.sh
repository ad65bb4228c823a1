#!/bin/sh
# Starts the program. Without a display it runs on a virtual X display,
# saves a screenshot of that screen and says where it is.
set -eu
exe=$(readlink -f "$1")
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$exe"
fi
. "$(dirname "$0")/xvfb.sh"
shots="$(pwd)/screenshots"
mkdir -p "$shots"
echo "No display found: running Muralo32 on the virtual display $DISPLAY."
"$exe" --desktop x11 &
pid=$!
sleep "${MURALO_RUN_SECONDS:-4}"
shot="$shots/muralo32-$(date +%Y%m%d-%H%M%S).png"
import -window root "$shot"
echo "Screenshot of the virtual screen: $shot"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
kill "$XVFB_PID" 2>/dev/null || true
