// Tests of mutex and scopedlock: nesting, release, and exclusion between threads.
#include "sos/vekpix/mutex.h"

#include <gtest/gtest.h>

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
