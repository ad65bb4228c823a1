#!/bin/sh
# Sourced: starts a virtual X display (kept alive with -noreset so a root
# wallpaper survives its last client) and exports DISPLAY and XVFB_PID.
for n in $(seq 91 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${XVFB_SCREEN:-1024x768x24}" -noreset -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    i=0
    while [ $i -lt 50 ] && ! [ -e "/tmp/.X11-unix/X$n" ]; do sleep 0.1; i=$((i+1)); done
    if [ -e "/tmp/.X11-unix/X$n" ]; then
        DISPLAY=":$n"; export DISPLAY XVFB_PID
        break
    fi
    kill "$XVFB_PID" 2>/dev/null
done
