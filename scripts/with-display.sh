#!/usr/bin/env bash
# Runs a command with a virtual X display and a window manager, started here and stopped after.
set -euo pipefail

display_number=$(( 90 + RANDOM % 100 ))
while [ -e "/tmp/.X${display_number}-lock" ]; do display_number=$(( display_number + 1 )); done
export DISPLAY=":${display_number}"

Xvfb "$DISPLAY" -screen 0 2560x1600x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
cleanup() { kill "$wm_pid" "$xvfb_pid" > /dev/null 2>&1 || true; }
trap cleanup EXIT

for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display_number}" ] && break
    sleep 0.1
done

matchbox-window-manager -use_titlebar no > /dev/null 2>&1 &
wm_pid=$!
# JUCE looks up the window manager's atoms once, when it first talks to the display; a window
# opened after a lookup that came too early fails with BadAtom. Wait until the manager is up.
if command -v xprop > /dev/null; then
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
        sleep 0.05
    done
    sleep 0.1
else
    sleep 1
fi

"$@"
