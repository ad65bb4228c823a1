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
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d); export XDG_RUNTIME_DIR
fi
wm=""
if command -v openbox >/dev/null 2>&1; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1 # let the window manager take the screen before the window maps
fi
"$exe" --desktop x11 &
pid=$!
sleep "${MURALO_RUN_SECONDS:-4}"
shot="$shots/muralo32-$(date +%Y%m%d-%H%M%S).png"
import -window root "$shot"
echo "Screenshot of the virtual screen: $shot"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ -n "$wm" ] && kill "$wm" 2>/dev/null
kill "$XVFB_PID" 2>/dev/null || true
