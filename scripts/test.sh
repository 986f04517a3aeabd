#!/usr/bin/env bash
# Sets everything up (packages, configure, build), checks that no include runs up the layout's floors
# (scripts/check_include_layers.py) and runs every test. Tests that need a display get one from Xvfb
# when none is set. Extra arguments go to ctest. In CI (CI set in the environment), or with QX7_WERROR=ON,
# the build treats warnings as errors; in CI, or with QX7_FUZZ_BUILD=ON, the fuzz targets are built with
# clang as well (scripts/fuzz.sh build, in build-fuzz/), so that code one compiler lacks fails here.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
werror="${QX7_WERROR:-}"
[ -z "$werror" ] && [ -n "${CI:-}" ] && werror=ON
configure=()
[ -n "$werror" ] && configure+=("-DQX7_WERROR=$werror")
BUILD_DIR="$build" "$here/scripts/setup.sh" "${configure[@]}"
python3 "$here/scripts/check_include_layers.py" "$here"
fuzz_build="${QX7_FUZZ_BUILD:-}"
[ -z "$fuzz_build" ] && [ -n "${CI:-}" ] && fuzz_build=ON
if [ "$fuzz_build" = ON ]; then
  QX7_WERROR="$werror" "$here/scripts/fuzz.sh" build
fi
jobs="$(nproc)"
cd "$build"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
fi
exec ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
