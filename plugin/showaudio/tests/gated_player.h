// A media reader for the suites of peaks made on a worker: the platform player under the extension
// ".gated", whose sound read in order passes a gate. The test's own thread reads through (and is written
// down: the peaks were made on the thread that asked for them); any other thread waits until the test
// opens the gate, so that a test sees an analysis under way for as long as it wants.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#include "sos/vekpix/backends/msplayer.h"
#include "sos/vekpix/media/mmstreamio.h"

namespace gatetest {

struct gate {
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  std::thread::id caller;
  std::atomic<bool> read_on_caller{false};
  std::atomic<int64_t> passed{0};  // frames read off the test's thread
  int32_t waiting = 0, most_waiting = 0;  // threads held at the gate now, and at most at once (under lock)

  // Closed for the calling thread's test: reads on that thread go through, others wait.
  void Close() {
    std::lock_guard<std::mutex> hold(lock);
    open = false;
    caller = std::this_thread::get_id();
    read_on_caller = false;
    passed = 0;
    waiting = most_waiting = 0;
  }
  int32_t Waiting() {
    std::lock_guard<std::mutex> hold(lock);
    return waiting;
  }
  int32_t MostWaiting() {
    std::lock_guard<std::mutex> hold(lock);
    return most_waiting;
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    opened.notify_all();
  }
  void Pass() {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (std::this_thread::get_id() == caller) {
        read_on_caller = true;
        return;
      }
    }
    std::unique_lock<std::mutex> hold(lock);
    if (!open) most_waiting = std::max(most_waiting, ++waiting);
    // A test that fails before it opens the gate lets the worker go on after a while.
    const bool was_closed = !open;
    opened.wait_for(hold, std::chrono::seconds(60), [this] { return open; });
    if (was_closed) waiting--;
    passed++;
  }
};

inline gate& the_gate() {
  static gate g;
  return g;
}

class gated_player : public msplayer {
 public:
  const char* GetClassName() const override { return "gated_player"; }
  const char** ReadExtensions() override {
    static const char* extensions[] = {".gated", nullptr};
    return extensions;
  }
  const char** ReadMimeTypes() override {
    static const char* none[] = {nullptr};
    return none;
  }
  mmstreamio* CreateInstance() override { return new (std::nothrow) gated_player(); }
  int32_t* NextSampleFrame() override {
    the_gate().Pass();
    return msplayer::NextSampleFrame();
  }
};

// Registers the reader with the media registry, once per test program. The prototype lives until the
// process exits, as the registry's own do: a peak document's thread may still walk the registry then.
inline void register_gated_player() {
  static gated_player* prototype = new gated_player();
  static const bool registered = register_media_module(prototype) == VX_OK;
  ASSERT_TRUE(registered);
}

}  // namespace gatetest
