#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Widget tests run on
# Qt's offscreen platform; the X11 ones get the Xvfb display started here.
# Arguments go to ctest (for example: -L platform). A build folder made here
# uses the quicker Test build type, treats warnings as errors and leaves the
# benchmarks out (their figures come from a RelWithDebInfo build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUORVANE_BUILD_DIR:-build}"

phases=()
phase_start=$SECONDS
script_start=$SECONDS
end_phase() {
  phases+=("$1 $((SECONDS - phase_start))s")
  phase_start=$SECONDS
}
report_phases() {
  local status=$?
  echo "Phase times: ${phases[*]:-none}, total $((SECONDS - script_start))s"
  rm -rf "${runtime_dir:-}"
  return $status
}
trap report_phases EXIT

scripts/setup.sh
end_phase set-up
jobs="${QUORVANE_JOBS:-$(nproc)}"
# A journey keeps about half a core busy on average and up to two at its peaks: two cores are
# booked for each where there are four or more, one on smaller machines, which would otherwise
# run them one after another.
journey_processors=2
if [ "$jobs" -lt 4 ]; then journey_processors=1; fi
scripts/build.sh --configure-only -DCMAKE_BUILD_TYPE=Test -DQUORVANE_WARNINGS_AS_ERRORS=ON \
  -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_JOURNEY_PROCESSORS="$journey_processors"
if ! grep -qx "QUORVANE_JOURNEY_PROCESSORS:STRING=$journey_processors" "$BUILD_DIR/CMakeCache.txt"; then
  cmake -DQUORVANE_JOURNEY_PROCESSORS="$journey_processors" "$BUILD_DIR" >/dev/null
fi
end_phase configure
scripts/build.sh --build-only
end_phase build

export QTWEBENGINE_DISABLE_SANDBOX=1
# Failed journeys' screenshots stay with this clone's build, not beside other runs' in /tmp.
export JOURNEY_ARTIFACTS="${JOURNEY_ARTIFACTS:-$(cd "$BUILD_DIR" && pwd)}"
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-qt.qpa.*=false}"
runtime_dir="$(mktemp -d)"
chmod 700 "$runtime_dir"
export XDG_RUNTIME_DIR="$runtime_dir"

status=0
xvfb-run -a -s "-screen 0 1600x1200x24" \
  ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$jobs" --timeout 300 "$@" || status=$?
end_phase tests
exit $status
