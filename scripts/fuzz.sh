#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan, UBSan) in build-fuzz/ and runs them.
# Usage: scripts/fuzz.sh NAME [SECONDS]   (NAME as in fuzz/NAME.cpp, or "all" for every target;
# new crashes land in fuzz/found/NAME); scripts/fuzz.sh build only builds every target (CI does, so that
# a construct clang lacks fails there and not in the next fuzzing run). Each run is held under RSS_MB megabytes (default 512: a larger
# peak counts as a failure) and an input taking longer than INPUT_SECS (default 60) as a hang. With
# "all", FUZZ_JOBS targets run at once (default 3), each single-threaded; logs go to build-fuzz/logs/.
# AddressSanitizer keeps 64 MB of freed blocks in quarantine and 10 frames per allocation (its defaults,
# 256 MB and 30, alone put the targets that make and free many small objects, the kernel's among them,
# past 512 MB within minutes); an ASAN_OPTIONS of the caller's own is taken as it is.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
name="${1:?fuzz target name or all}"
secs="${2:-60}"
rss="${RSS_MB:-512}"
input_secs="${INPUT_SECS:-60}"
build="$here/build-fuzz"
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64:malloc_context_size=10}"
# QX7_WERROR=ON in the environment (scripts/test.sh sets it in CI) makes clang's warnings errors too.
werror=()
[ -n "${QX7_WERROR:-}" ] && werror=("-DQX7_WERROR=$QX7_WERROR")
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DQX7_FUZZ=ON -DQX7_TESTS=OFF -DQX7_BENCH=OFF "${werror[@]}"
elif [ "${#werror[@]}" -gt 0 ]; then
  cmake "$build" "${werror[@]}" >/dev/null
fi

run_one() {  # target name; the binary is built already
  local n="$1" work="$build/corpus-$1"
  mkdir -p "$work" "$here/fuzz/found/$n"
  local seeds=()
  [ -d "$here/fuzz/corpus/$n" ] && seeds+=("$here/fuzz/corpus/$n")
  [ -d "$here/fuzz/seeds/$n" ] && seeds+=("$here/fuzz/seeds/$n")
  "$build/fuzz/$n" -max_total_time="$secs" -rss_limit_mb="$rss" -timeout="$input_secs" \
    -artifact_prefix="$here/fuzz/found/$n/" "$work" "${seeds[@]}"
}

if [ "$name" = build ]; then
  exec cmake --build "$build"
fi
if [ "$name" != all ]; then
  cmake --build "$build" --target "$name"
  run_one "$name"
  exit
fi
cmake --build "$build"
mkdir -p "$build/logs"
export -f run_one
export here build secs rss input_secs
failed=0
for f in "$here"/fuzz/*_fuzz.cpp; do basename "$f" .cpp; done |
  xargs -P "${FUZZ_JOBS:-3}" -I{} bash -c \
    'if run_one {} >"$build/logs/{}.log" 2>&1; then echo "clean   {}"; else echo "FAILED  {} ($build/logs/{}.log)"; exit 1; fi' ||
  failed=1

exit "$failed"
