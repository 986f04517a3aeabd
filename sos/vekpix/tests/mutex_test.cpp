// Tests of mutex and scopedlock: nesting, release, and exclusion between threads.
#include "sos/vekpix/mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

TEST(Mutex, NestedLocksInOneThreadDoNotBlock) {
  mutex m;
  {
    scopedlock outer(&m);
    scopedlock inner(&m);
    EXPECT_EQ(inner.Held(), &m);
  }
  // Free again: another thread can take it.
  bool taken = false;
  std::thread t([&] {
    scopedlock l(&m);
    taken = true;
  });
  t.join();
  EXPECT_TRUE(taken);
}

TEST(Mutex, AcquireNullReleasesAndAcquireSwitches) {
  mutex a, b;
  scopedlock lock(&a);
  lock.Acquire(nullptr);
  EXPECT_EQ(lock.Held(), nullptr);
  lock.Acquire(&b);
  EXPECT_EQ(lock.Held(), &b);
  bool took_a = false;
  std::thread t([&] {
    scopedlock l(&a);
    took_a = true;
  });
  t.join();
  EXPECT_TRUE(took_a);
  scopedlock::AcquireLibraryMutex(&lock);
  EXPECT_EQ(lock.Held(), &library_mutex);
  lock.Release();
  lock.Release();
  EXPECT_EQ(lock.Held(), nullptr);
}

TEST(Mutex, GuardsACounterAcrossThreads) {
  mutex m;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 20000; ++k) {
        scopedlock l(&m);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

// Nested locking while other threads wait for the lock, and holders that keep it long enough for
// the waiters to sleep: every increment is made under the lock, and the nesting is counted per thread.
TEST(Mutex, NestedLockingUnderContentionAndLongHolds) {
  mutex m;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < 5000; ++k) {
        scopedlock outer(&m);
        {
          scopedlock inner(&m);
          ++counter;
        }
        ++counter;
        if (i == 0 && k % 1000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

// A thread that does not hold the lock cannot give it back: its unlock does nothing.
TEST(Mutex, AnUnlockByAnotherThreadDoesNothing) {
  osmutex* os = create_os_mutex();
  ASSERT_NE(os, nullptr);
  (void)os->Lock();
  std::thread other([&] { (void)os->Unlock(); });
  other.join();
  bool taken = false;
  std::thread taker([&] {
    (void)os->Lock();
    taken = true;
    (void)os->Unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken);  // still held here
  (void)os->Unlock();
  taker.join();
  EXPECT_TRUE(taken);
  delete os;
}
