#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Widget tests run on
# Qt's offscreen platform; the X11 ones get the Xvfb display started here.
# Arguments go to ctest (for example: -L platform).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
BUILD_DIR="${QUORVANE_BUILD_DIR:-build}"

export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-qt.qpa.*=false}"
runtime_dir="$(mktemp -d)"
chmod 700 "$runtime_dir"
export XDG_RUNTIME_DIR="$runtime_dir"
trap 'rm -rf "$runtime_dir"' EXIT

jobs="$(nproc)"
exec xvfb-run -a -s "-screen 0 1600x1200x24" \
  ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$jobs" --timeout 300 "$@"
