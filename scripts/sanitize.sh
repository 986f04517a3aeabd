#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers: the whole suite with AddressSanitizer and UBSan (leak
# detection on) in build-asan/, then the whole suite again with ThreadSanitizer in build-tsan/ (the
# GUI's tests included, under Xvfb). Nothing of our own is suppressed:
# scripts/lsan.supp names only fontconfig, whose process-long caches LeakSanitizer is told to accept, and
# scripts/tsan.supp only libX11's second release of the display lock after a broken connection.
# Usage: scripts/sanitize.sh [asan|tsan|all] (default all); JOBS sets the parallel build and test jobs
# (default 4), TSAN_LABELS a ctest label pattern that narrows the TSan run (default: every test, those
# without a label too), TSAN_TESTS a ctest name pattern that narrows it further, ASAN_TESTS a ctest name
# pattern that narrows the AddressSanitizer run (default: every test).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
which="${1:-all}"
jobs="${JOBS:-4}"
tsan_labels="${TSAN_LABELS:-}"
tsan_tests="${TSAN_TESTS:-.}"
asan_tests="${ASAN_TESTS:-.}"
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"

run_tests() {  # build dir, then ctest arguments
  local build="$1"
  shift
  cd "$build"
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" --timeout 1200 "$@"
  else
    ctest --output-on-failure -j "$jobs" --timeout 1200 "$@"
  fi
}

if [ "$which" = all ] || [ "$which" = asan ]; then
  BUILD_DIR="$here/build-asan" "$here/scripts/setup.sh" -DQX7_SANITIZE=ON -DQX7_BENCH=OFF
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1" \
  LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_tests "$here/build-asan" -R "$asan_tests"
fi
if [ "$which" = all ] || [ "$which" = tsan ]; then
  BUILD_DIR="$here/build-tsan" "$here/scripts/setup.sh" -DQX7_TSAN=ON -DQX7_BENCH=OFF
  tsan_select=(-R "$tsan_tests")
  if [ -n "$tsan_labels" ]; then tsan_select+=(-L "$tsan_labels"); fi
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=1:suppressions=$here/scripts/tsan.supp" \
    run_tests "$here/build-tsan" "${tsan_select[@]}"
fi
