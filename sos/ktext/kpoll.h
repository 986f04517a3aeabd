// kpoll: the one wait of the system for a condition another thread brings about.
#pragma once
#include <chrono>
#include <thread>

// Tests done() every step until it holds or the deadline has passed; true when it held. done() is
// tested once more at the deadline, so a condition met during the last step still counts.
template <typename Pred>
bool poll_until(Pred done, std::chrono::steady_clock::duration step, std::chrono::steady_clock::time_point deadline) {
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(step);
  }
  return true;
}

// The deadline of a wait that ends only when its condition holds (a thread that is never killed, a
// kernel that is told to stop).
inline constexpr std::chrono::steady_clock::time_point no_deadline = std::chrono::steady_clock::time_point::max();

// The same with the deadline given as a time from now.
template <typename Pred>
bool poll_until(Pred done, std::chrono::steady_clock::duration step, std::chrono::steady_clock::duration limit) {
  return poll_until(done, step, std::chrono::steady_clock::now() + limit);
}
