// open_reader_aside: the reader an open on its own thread made goes to the asker; an open given up on
// leaves the asker at once and is closed and freed by its thread when it returns.
#include "sos/vekpix/media/open_aside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "sos/ktext/kpoll.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/ptrarray.h"

namespace {

using namespace std::chrono_literals;

// A reader that counts its closes and its deletes.
struct counted_reader : mmstreamio {
  explicit counted_reader(std::shared_ptr<std::atomic<int>> closes, std::shared_ptr<std::atomic<int>> deletes)
      : closes(std::move(closes)), deletes(std::move(deletes)) {}
  ~counted_reader() override { deletes->fetch_add(1); }
  kresult Close() override {
    closes->fetch_add(1);
    return mmstreamio::Close();
  }
  std::shared_ptr<std::atomic<int>> closes, deletes;
};

// A gate the open waits at until it is let through.
struct gate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false, reached = false;
  void Pass() {
    std::unique_lock<std::mutex> hold(lock);
    reached = true;
    changed.notify_all();
    changed.wait(hold, [this] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
  bool Reached() {
    std::lock_guard<std::mutex> hold(lock);
    return reached;
  }
};

TEST(OpenAside, TheReaderAndWhatTheOpenMadeGoToTheAsker) {
  auto closes = std::make_shared<std::atomic<int>>(0), deletes = std::make_shared<std::atomic<int>>(0);
  struct row {
    const char* what;
    bool gives_reader;
  };
  for (const row r : {row{"opened", true}, row{"refused", false}}) {
    SCOPED_TRACE(r.what);
    ownedarray owner;
    mmstreamio* got = open_reader_aside(
        &owner,
        [closes, deletes, gives = r.gives_reader](ownedarray* o) -> mmstreamio* {
          // A module tried first stays in the array, as the registry's look-up leaves it.
          (void)o->Push(new counted_reader(closes, deletes));
          auto* m = new counted_reader(closes, deletes);
          (void)o->Push(m);
          return gives ? m : nullptr;
        },
        [] { return false; });
    ASSERT_EQ(owner.GetCount(), 2u);
    EXPECT_EQ(got, r.gives_reader ? owner.At(1) : nullptr);
  }
  EXPECT_EQ(closes->load(), 0);
  EXPECT_EQ(deletes->load(), 4);  // the owners' arrays
}

TEST(OpenAside, AnOpenGivenUpLeavesTheAskerAndIsFreedWhenItReturns) {
  auto closes = std::make_shared<std::atomic<int>>(0), deletes = std::make_shared<std::atomic<int>>(0);
  auto g = std::make_shared<gate>();
  std::atomic<bool> give_up{false};
  const int32_t before = opens_aside_running();
  ownedarray owner;
  std::atomic<bool> returned{false};
  mmstreamio* got = nullptr;
  std::thread asker([&] {
    got = open_reader_aside(
        &owner,
        [closes, deletes, g](ownedarray* o) -> mmstreamio* {
          auto* m = new counted_reader(closes, deletes);
          (void)o->Push(m);
          g->Pass();  // a file whose open does not come back until the gate opens
          return m;
        },
        [&] { return give_up.load(); });
    returned.store(true);
  });
  ASSERT_TRUE(poll_until([&] { return g->Reached(); }, 1ms, 60s));
  give_up.store(true);
  // The asker returns while the open still waits (the gate is shut until after this).
  const bool left = poll_until([&] { return returned.load(); }, 1ms, 60s);
  g->Open();
  asker.join();
  EXPECT_TRUE(left);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(owner.GetCount(), 0u);
  // The open's thread closes and frees its reader once its open returns.
  EXPECT_TRUE(poll_until([&] { return opens_aside_running() == before; }, 1ms, 60s));
  EXPECT_EQ(closes->load(), 1);
  EXPECT_EQ(deletes->load(), 1);
}

}  // namespace
