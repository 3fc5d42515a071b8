#!/usr/bin/env bash
# Installs what is missing, builds and starts Quorvane.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
BUILD_DIR="${QUORVANE_BUILD_DIR:-build}"
# The WebEngine sandbox refuses to start as root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec "$BUILD_DIR/src/quorvane" "$@"
