#!/usr/bin/env bash
# Sets everything up (packages, configure, build), checks that no include runs up the layout's floors
# (scripts/check_include_layers.py) and runs every test. Tests that need a display get one from Xvfb
# when none is set. Extra arguments go to ctest.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
BUILD_DIR="$build" "$here/scripts/setup.sh"
python3 "$here/scripts/check_include_layers.py" "$here"
jobs="$(nproc)"
cd "$build"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
fi
exec ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
