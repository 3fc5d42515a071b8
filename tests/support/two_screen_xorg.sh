#!/usr/bin/env bash
# Runs a command on an Xorg server of its own that drives two monitors
# through the dummy video driver (Xvfb shows Qt one screen only):
#   DUMMY0  1280x800 at 0,0, the primary screen
#   DUMMY1  1024x768 at 1280,0, to its right
# With --openbox a window manager runs too, and the command starts once it
# manages the screen. Where such a server cannot start (not root, Xorg or
# the dummy driver not installed) the command still runs, on Qt's offscreen
# platform with QUORVANE_TWO_SCREENS_UNAVAILABLE saying why, and its tests
# skip. QUORVANE_XORG_DISPLAYS (for example "85 86") limits the display
# numbers tried; otherwise the server picks a free one itself.
set -uo pipefail
wm=""
if [ "${1:-}" = "--openbox" ]; then wm=openbox; shift; fi

run_without_server() {
  export QUORVANE_TWO_SCREENS_UNAVAILABLE="$1"
  export QT_QPA_PLATFORM=offscreen
  unset DISPLAY
  "${@:2}"
  exit $?
}

# Listing the tests needs no server.
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then
    run_without_server "listing only" "$@"
  fi
done

if ! command -v Xorg >/dev/null 2>&1; then
  run_without_server "Xorg is not installed (xserver-xorg-core)" "$@"
fi
driver=""
for dir in /usr/lib/xorg/modules/drivers /usr/lib64/xorg/modules/drivers /usr/local/lib/xorg/modules/drivers; do
  [ -f "$dir/dummy_drv.so" ] && driver="$dir/dummy_drv.so"
done
if [ -z "$driver" ]; then
  run_without_server "the dummy video driver is not installed (xserver-xorg-video-dummy)" "$@"
fi
if [ "$(id -u)" -ne 0 ]; then
  run_without_server "Xorg with a private configuration needs root here" "$@"
fi

tmp="$(mktemp -d)"
xorg_pid=""; wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  if [ -n "$xorg_pid" ]; then
    kill "$xorg_pid" 2>/dev/null
    # The next case may want the same display number: let the server remove its lock.
    for _ in $(seq 1 100); do kill -0 "$xorg_pid" 2>/dev/null || break; sleep 0.05; done
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# Both outputs are enabled with a fixed mode each; DUMMY2 and up stay off.
cat >"$tmp/xorg.conf" <<'EOF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
  Option "Monitor-DUMMY0" "left"
  Option "Monitor-DUMMY1" "right"
EndSection
Section "Monitor"
  Identifier "left"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1280x800" 83.50 1280 1352 1480 1680 800 803 809 831 -hsync +vsync
  Option "PreferredMode" "1280x800"
  Option "Primary" "true"
EndSection
Section "Monitor"
  Identifier "right"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
  Option "PreferredMode" "1024x768"
  Option "RightOf" "left"
  Option "Enable" "true"
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "left"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2560 1600
  EndSubSection
EndSection
EOF

# -sharevts and -novtswitch: the server never takes over a real console.
xorg_args=(-config "$tmp/xorg.conf" -noreset -nolisten tcp -sharevts -novtswitch -logfile "$tmp/xorg.log")

answers() { xdpyinfo -display "$1" >/dev/null 2>&1; }

# Starts the server on display $1 ("" lets it pick); 0 when it answers,
# 2 when the display is taken, 1 when the server cannot run here.
start_server() {
  rm -f "$tmp/display" "$tmp/xorg.log" "$tmp/xorg.out"
  if [ -n "$1" ]; then
    # A lock of a live server: taken. A stale one the server clears itself.
    local owner
    owner="$(tr -d ' \n' 2>/dev/null <"/tmp/.X$1-lock")"
    [ -n "$owner" ] && kill -0 "$owner" 2>/dev/null && return 2
  fi
  if [ -n "$1" ]; then
    Xorg ":$1" "${xorg_args[@]}" >"$tmp/xorg.out" 2>&1 &
  else
    Xorg -displayfd 3 "${xorg_args[@]}" 3>"$tmp/display" >"$tmp/xorg.out" 2>&1 &
  fi
  xorg_pid=$!
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if [ -n "$1" ]; then
      # Another server answering there would not be ours: the lock names us.
      if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$1-lock")" = "$xorg_pid" ] && answers ":$1"; then
        display=":$1"
        return 0
      fi
    elif [ -s "$tmp/display" ]; then
      display=":$(head -n1 "$tmp/display")"
      answers "$display" && return 0
    fi
    if ! kill -0 "$xorg_pid" 2>/dev/null; then
      wait "$xorg_pid" 2>/dev/null
      xorg_pid=""
      grep -q -s "already active" "$tmp/xorg.out" "$tmp/xorg.log" && return 2
      return 1
    fi
    sleep 0.03
  done
  kill "$xorg_pid" 2>/dev/null
  wait "$xorg_pid" 2>/dev/null
  xorg_pid=""
  return 1
}

why_not() {
  echo "Xorg with the dummy driver did not start:" >&2
  tail -n 15 "$tmp/xorg.out" "$tmp/xorg.log" 2>/dev/null >&2
}

display=""
status=1
if [ -n "${QUORVANE_XORG_DISPLAYS:-}" ]; then
  # Cases may run side by side: wait for one of the numbers to come free.
  for _ in $(seq 1 600); do
    for number in $QUORVANE_XORG_DISPLAYS; do
      start_server "$number"; status=$?
      [ "$status" -ne 2 ] && break 2
    done
    sleep 0.2
  done
else
  start_server ""; status=$?
fi
if [ "$status" -ne 0 ]; then
  why_not
  cleanup; trap - EXIT
  run_without_server "Xorg with the dummy driver could not start here (see its log above)" "$@"
fi

export DISPLAY="$display"
export QT_QPA_PLATFORM=xcb
if ! xrandr --listmonitors 2>/dev/null | head -n1 | grep -q "Monitors: 2"; then
  echo "The dummy server did not come up with two monitors:" >&2
  xrandr --listmonitors >&2 2>&1
  cleanup; trap - EXIT
  run_without_server "the dummy server did not show two monitors" "$@"
fi
export QUORVANE_TWO_SCREENS=1

if [ -n "$wm" ]; then
  openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi

"$@"
exit $?
