// worker: start once, stop within a deadline, wake-ups, a thread that cannot start, a body that lets
// its owner go.
#include "sos/ktext/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "sos/ktext/kpoll.h"

using namespace std::chrono_literals;

TEST(Worker, StartsOnceStopsWithinItsDeadlineAndReportsAThreadThatCannotStart) {
  worker w;
  std::atomic<int> rounds{0};
  ASSERT_EQ(w.Start([&](std::stop_token stop) {
              while (!w.Wait(stop, std::chrono::milliseconds(5000))) rounds++;
            }),
            K_OK);
  EXPECT_TRUE(w.IsRunning());
  EXPECT_EQ(w.Start([](std::stop_token) {}), K_EXISTS);
  w.Wake();  // one round, long before the wait's limit
  EXPECT_TRUE(poll_until([&] { return rounds.load() == 1; }, 1ms, 2s));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(w.Stop(), K_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  EXPECT_FALSE(w.IsRunning());

  // A body that will not stop is left detached after the deadline (it outlives this test, so what it
  // reads is its own).
  auto release = std::make_shared<std::atomic<bool>>(false);
  ASSERT_EQ(w.Start([release](std::stop_token) {
              while (!release->load()) std::this_thread::sleep_for(1ms);
            }),
            K_OK);
  EXPECT_EQ(w.Stop(std::chrono::milliseconds(50)), K_TIMEOUT);
  EXPECT_FALSE(w.IsRunning());
  release->store(true);

  worker refused;
  refused.SetLauncher([](std::jthread*, std::function<void(std::stop_token)>) { return K_FAIL; });
  EXPECT_EQ(refused.Start([](std::stop_token) {}), K_FAIL);
  EXPECT_FALSE(refused.IsRunning());
}

TEST(Worker, ABodyThatDestroysItsOwnWorkerEndsWithoutWaitingForItself) {
  auto owner = std::make_shared<std::unique_ptr<worker>>(std::make_unique<worker>());
  std::atomic<bool> ended{false};
  worker* w = owner->get();
  ASSERT_EQ(w->Start([owner, &ended](std::stop_token) {
              owner->reset();  // the worker's destructor runs on its own thread
              ended.store(true);
            }),
            K_OK);
  EXPECT_TRUE(poll_until([&] { return ended.load(); }, 1ms, 5s));
}

// A loop that sleeps on a wake-up of its own (a window's) hears the kernel's stop through WakeAll while
// its waker lives, and no more once it is gone.
TEST(Worker, WakeAllTellsEveryLivingStopWaker) {
  std::atomic<int> first{0}, second{0};
  {
    const stop_waker a([&] { first++; });
    {
      const stop_waker b([&] { second++; });
      worker::WakeAll();
      EXPECT_EQ(first.load(), 1);
      EXPECT_EQ(second.load(), 1);
    }
    worker::WakeAll();
    EXPECT_EQ(first.load(), 2);
    EXPECT_EQ(second.load(), 1);
  }
  worker::WakeAll();
  EXPECT_EQ(first.load(), 2);
  const stop_waker none{std::function<void()>()};  // nothing to call: not listed
  worker::WakeAll();
}
