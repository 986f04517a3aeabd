// hang_guard: how long a test may still wait for the program, its window or a thread it watches (header
// only: the tests that include it link GoogleTest).
#pragma once
#include <gtest/gtest.h>

#include <chrono>

namespace qx7test {

// The time one test's waits have in all: a guard against a hang only, far over what a whole test takes
// on a loaded machine (the window tests take seconds) or under a sanitizer, yet well inside the time
// ctest gives a test (300 s; scripts/sanitize.sh gives 1,200 s), so that a test whose wait runs out
// still fails in its own words, with its screenshots and the program's output, and is never killed
// by ctest instead.
#ifdef QX7_SANITIZED
inline constexpr std::chrono::seconds kTestTime{960};
#else
inline constexpr std::chrono::seconds kTestTime{240};
#endif

// What is left of the running test's time (nothing once it has run out): the limit of each of its
// waits, so that however many waits a test makes, together they end within kTestTime of its start.
inline std::chrono::milliseconds hang_guard() {
  const ::testing::UnitTest* run = ::testing::UnitTest::GetInstance();
  const ::testing::TestInfo* test = run->current_test_info();
  // Milliseconds since the epoch, as GoogleTest stamps a test's start.
  const auto began = std::chrono::milliseconds(test ? test->result()->start_timestamp() : run->start_timestamp());
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  const auto left = kTestTime - (now - began);
  return left > std::chrono::milliseconds::zero() ? left : std::chrono::milliseconds::zero();
}

}  // namespace qx7test
