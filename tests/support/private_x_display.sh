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

# -displayfd lets the server pick a free display number itself. Without
# -noreset the server resets whenever its last client leaves (each probe
# below), and a client that connects during the reset is turned away.
Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
export QT_QPA_PLATFORM=xcb

wm_ready() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
if [ -n "$wm" ]; then
  # A window manager that died at its start is started again; the command
  # never runs without one, where every window-manager case would fail late.
  for _ in 1 2 3; do
    openbox --sm-disable >"$tmp/wm.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 1 400); do
      wm_ready && break
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.05
    done
    wm_ready && break
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
    wm_pid=""
  done
  wm_ready || { echo "openbox did not start:" >&2; cat "$tmp/wm.log" >&2; exit 1; }
fi

set +e
"$@"
rc=$?
exit $rc
