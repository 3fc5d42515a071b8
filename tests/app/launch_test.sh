#!/usr/bin/env bash
# Starts the application with an empty home on the X display, waits for the
# board store to appear, ends it with SIGTERM and checks what it left behind:
# the store with its WAL companions and the four record tables, and a clean exit.
# A second instance started at the same time must leave the store intact.
set -euo pipefail
app="$1"
home="$(mktemp -d)"
trap 'kill $pid1 $pid2 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
       XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
store="$XDG_DATA_HOME/Quorvane/Quorvane.store"

if [ -z "${DISPLAY:-}" ]; then echo "no X display"; exit 1; fi

"$app" & pid1=$!
"$app" & pid2=$!
for _ in $(seq 1 300); do
  [ -f "$store" ] && [ -f "$store-wal" ] && [ -f "$store-shm" ] && break
  sleep 0.1
done
sleep 1
for f in "$store" "$store-wal" "$store-shm"; do
  [ -f "$f" ] || { echo "missing $f"; exit 1; }
done
tables="$(sqlite3 "$store" "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;")"
for t in QorCard CanvasMetadata BoardPreferences ExplorerFolder; do
  grep -qx "$t" <<<"$tables" || { echo "table $t missing; have: $tables"; exit 1; }
done
kill -TERM $pid1 $pid2
wait $pid1; rc1=$?
wait $pid2; rc2=$?
[ "$rc1" -eq 0 ] && [ "$rc2" -eq 0 ] || { echo "exit codes $rc1 $rc2"; exit 1; }
[ "$(sqlite3 "$store" 'PRAGMA integrity_check;')" = ok ] || { echo "store damaged"; exit 1; }
echo "1 passed, 0 failed"
