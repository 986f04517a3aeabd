#!/usr/bin/env bash
# Installs the Debian packages that are missing (scripts/debian-packages.txt), configures the build
# with CMake and Ninja (ccache when present) and builds incrementally. Options go to CMake.
# Environment: BUILD_DIR (default build), QX7_SKIP_INSTALL=1 skips the package step.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"

if [ "${QX7_SKIP_INSTALL:-0}" != 1 ]; then
  mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/scripts/debian-packages.txt" | grep -v '^$')
  # One query for the whole list: a query per package costs a start of dpkg-query each.
  mapfile -t installed < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
    sed -n 's/ install ok installed$//p' | sed 's/:.*//')
  declare -A have=()
  for p in "${installed[@]}"; do have[$p]=1; done
  missing=()
  for p in "${wanted[@]}"; do
    [ -n "${have[$p]:-}" ] || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja "$@"
elif [ "$#" -gt 0 ]; then
  cmake "$build" "$@"
fi
cmake --build "$build"
