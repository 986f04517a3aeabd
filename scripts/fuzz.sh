#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan, UBSan) in build-fuzz/ and runs one of them.
# Usage: scripts/fuzz.sh NAME [SECONDS]   (NAME as in fuzz/NAME.cpp; new crashes land in fuzz/found/NAME)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
name="${1:?fuzz target name}"
secs="${2:-60}"
build="$here/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DQX7_FUZZ=ON -DQX7_TESTS=OFF -DQX7_BENCH=OFF
fi
cmake --build "$build" --target "$name"
work="$build/corpus-$name"
mkdir -p "$work" "$here/fuzz/found/$name"
seeds=()
[ -d "$here/fuzz/corpus/$name" ] && seeds+=("$here/fuzz/corpus/$name")
[ -d "$here/fuzz/seeds/$name" ] && seeds+=("$here/fuzz/seeds/$name")
"$build/fuzz/$name" -max_total_time="$secs" -artifact_prefix="$here/fuzz/found/$name/" "$work" "${seeds[@]}"
