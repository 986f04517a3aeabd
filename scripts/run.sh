#!/usr/bin/env bash
# Sets everything up (packages, configure, build) and starts the program; arguments go to qx7.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
BUILD_DIR="$build" "$here/scripts/setup.sh"
exec "$build/qx7" "$@"
