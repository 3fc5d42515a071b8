#!/usr/bin/env bash
# Configures (once) and builds into build/ (or $QUORVANE_BUILD_DIR).
# Arguments go to the first configure. --configure-only and --build-only run
# one step (scripts/test.sh times them apart). QUORVANE_JOBS caps the
# parallel jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUORVANE_BUILD_DIR:-build}"
step=all
case "${1:-}" in
  --configure-only) step=configure; shift ;;
  --build-only) step=build; shift ;;
esac

if [ "$step" != build ] && [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
if [ "$step" = configure ]; then exit 0; fi
# Under Ninja, a moc step that once found nothing to do is not re-run when new
# headers are globbed in later; dropping its stamps makes it look again (it
# still regenerates only what changed).
find "$BUILD_DIR" -path '*_autogen/timestamp' -delete
cmake --build "$BUILD_DIR" --parallel "${QUORVANE_JOBS:-$(nproc)}"
