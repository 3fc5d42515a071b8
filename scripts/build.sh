#!/usr/bin/env bash
# Configures and builds into build/ (or $QUORVANE_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUORVANE_BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
# Under Ninja, a moc step that once found nothing to do is not re-run when new
# headers are globbed in later; dropping its stamps makes it look again (it
# still regenerates only what changed).
find "$BUILD_DIR" -path '*_autogen/timestamp' -delete
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
