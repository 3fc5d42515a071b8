#!/usr/bin/env bash
# Runs a command on an X server of its own, so that key grabs, pointer warps
# and synthetic key presses never meet another test's. With --openbox a
# window manager runs too, and the command starts once it manages the screen.
set -euo pipefail
wm=""
if [ "${1:-}" = "--openbox" ]; then wm=openbox; shift; fi

tmp="$(mktemp -d)"
xvfb_pid=""; wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# -displayfd lets the server pick a free display number itself.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
export QT_QPA_PLATFORM=xcb

if [ -n "$wm" ]; then
  openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi

set +e
"$@"
rc=$?
exit $rc
