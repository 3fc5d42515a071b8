#!/usr/bin/env bash
# Runs the application on the X display of the test run with an empty home:
#  1. it starts and writes the board store with its WAL companions and the
#     four record tables;
#  2. a second start hands its board file to the first and exits 0, while the
#     first keeps running and passes the file to the open path;
#  3. SIGTERM ends it with exit code 0, saving once;
#  4. after a launch that never showed its window, the next launch moves the
#     store aside whole (file, -wal, -shm), the moved store passes an
#     integrity check and a fresh store opens.
set -uo pipefail
app="$1"
home="$(mktemp -d)"
pid1=""
trap '[ -n "$pid1" ] && kill -9 $pid1 2>/dev/null; rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
       XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
store="$XDG_DATA_HOME/Quorvane/Quorvane.store"
settings="$XDG_CONFIG_HOME/Quorvane/settings.json"
passed=0
fail() { echo "FAILED: $*"; [ -f "$home/first.log" ] && sed 's/^/  first: /' "$home/first.log"; exit 1; }

if [ -z "${DISPLAY:-}" ]; then echo "no X display"; exit 1; fi

wait_for() { # condition, tenths of a second
  for _ in $(seq 1 "$2"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}

# 1. The first start.
"$app" >"$home/first.log" 2>&1 & pid1=$!
wait_for '[ -f "$store" ] && [ -f "$store-wal" ] && [ -f "$store-shm" ]' 300 || fail "no store with WAL companions"
wait_for 'grep -q "\"lastLaunchSuccessful\": true" "$settings" 2>/dev/null' 300 || fail "the launch never finished"
tables="$(sqlite3 "$store" "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;")"
for t in QorCard CanvasMetadata BoardPreferences ExplorerFolder; do
  grep -qx "$t" <<<"$tables" || fail "table $t missing; have: $tables"
done
passed=$((passed + 1))

# 2. A second start hands over its board file and ends.
timeout 20 "$app" "$home/Some Board.qor" >"$home/second.log" 2>&1; rc2=$?
[ "$rc2" -eq 0 ] || fail "the second start exited with $rc2: $(cat "$home/second.log")"
kill -0 $pid1 2>/dev/null || fail "the first instance ended"
wait_for 'grep -q "Some Board.qor" "$home/first.log"' 100 || fail "the board file did not reach the first instance"
passed=$((passed + 1))

# 3. SIGTERM saves once and ends cleanly.
kill -TERM $pid1
wait $pid1; rc1=$?
pid1=""
[ "$rc1" -eq 0 ] || fail "exit code $rc1 after SIGTERM"
saves="$(grep -c "is quitting" "$home/first.log")"
[ "$saves" -eq 1 ] || fail "saved $saves times on quit"
[ "$(sqlite3 "$store" 'PRAGMA integrity_check;')" = ok ] || fail "store damaged"
passed=$((passed + 1))

# 4. A launch that never finished: the next one moves the store aside whole.
# Left in the -wal file, as by a process that was killed.
sqlite3 "$store" ".dbconfig no_ckpt_on_close on" \
  "INSERT INTO ExplorerFolder (id, numericID, name) VALUES ('00112233-4455-6677-8899-AABBCCDDEEFF', 7, 'Kept');" \
  >/dev/null || fail "cannot write a folder into the store"
[ -s "$store-wal" ] || fail "the row did not stay in the -wal file"
python3 - "$settings" <<'PY'
import json, sys
path = sys.argv[1]
data = json.load(open(path))
data["lastLaunchSuccessful"] = False
json.dump(data, open(path, "w"))
PY
"$app" >"$home/guarded.log" 2>&1 & pid1=$!
wait_for 'ls "$store".crashed-* >/dev/null 2>&1' 300 || fail "the store was not moved aside: $(cat "$home/guarded.log")"
wait_for '[ -f "$store" ]' 300 || fail "no fresh store"
sleep 1
kill -TERM $pid1; wait $pid1; rc=$?; pid1=""
[ "$rc" -eq 0 ] || fail "exit code $rc of the guarded launch"
moved="$(ls -d "$store".crashed-* | grep -v -- '-wal$\|-shm$' | head -1)"
[ -s "$moved-wal" ] || fail "the -wal file was not moved with the store"
[ "$(sqlite3 "$moved" 'PRAGMA integrity_check;')" = ok ] || fail "the moved store is damaged"
[ "$(sqlite3 "$moved" "SELECT name FROM ExplorerFolder WHERE numericID = 7;")" = Kept ] || fail "the moved store lost its rows"
[ "$(sqlite3 "$store" "SELECT COUNT(*) FROM ExplorerFolder;")" = 0 ] || fail "the fresh store is not empty"
passed=$((passed + 1))

echo "$passed passed, 0 failed"
