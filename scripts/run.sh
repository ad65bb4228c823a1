#!/bin/sh
# Starts the program. Without a display it shows on a virtual X display
# what the program is for: a demo queue of pictures painted for the
# purpose, one change of wallpaper, the window in front listing the queue;
# it saves a screenshot of that screen and says where it is. The demo runs
# in scratch user folders, never the user's own settings.
# usage: run.sh PROGRAM DEMO_MAKER
set -eu
exe=$(readlink -f "$1")
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$exe"
fi
demo_maker=$(readlink -f "$2")
XVFB_SCREEN=${XVFB_SCREEN:-1280x720x24}
. "$(dirname "$0")/xvfb.sh"
shots="$(pwd)/screenshots"
mkdir -p "$shots"
echo "No display found: running Muralo32 on the virtual display $DISPLAY with a demo queue."

scratch=$(mktemp -d)
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run" TMPDIR="$scratch/tmp"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset temp XDG_CURRENT_DESKTOP
pid=""
wm=""
# Everything started here goes, whatever its exit status says.
cleanup() {
    set +e
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    kill "$XVFB_PID" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

queue=$("$demo_maker" "$scratch/pictures")
if command -v openbox >/dev/null 2>&1; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1 # let the window manager take the screen before the window maps
fi
# One change, as a key binding or a timer would ask for it: the first
# picture of the queue becomes the wallpaper of the virtual desktop.
"$exe" --change "$queue" --desktop x11
# The program on that queue starts minimised (its queue has images); a
# second start brings the running copy's window back, as it would for a user.
"$exe" --desktop x11 "$queue" &
pid=$!
sleep "${MURALO_RUN_SECONDS:-3}"
"$exe"
sleep 1
shot="$shots/muralo32-$(date +%Y%m%d-%H%M%S).png"
import -window root "$shot"
echo "Screenshot of the virtual screen: $shot"
