// Tests of device streams (blocking transfers over non-blocking primitives, serving) and windows.
#include "kernel/kdevstream.h"
#include "kernel/tests/kernel_fixture.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "kernel/ksubstream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) {
  return std::chrono::duration<double>(clock_type::now() - t).count();
}

// A device whose primitives follow a script: each call asks the script what is ready now.
struct scripted : kdevstream {
  // Sets got to the number of bytes the device moves in this call; its result code is handed back
  // unchanged by both primitives.
  std::function<kresult(int32_t want, int32_t* got)> ready;
  std::string delivered = "0123456789abcdef";
  size_t at = 0;
  std::string accepted;
  kresult ReadSome(void* dst, int32_t n, int32_t* count) override {
    int32_t got = 0;
    kresult r = ready(n, &got);
    // Bytes are copied only for a count within the request. A script may therefore report more
    // than was asked, to test the caller's check, without overrunning the caller's buffer.
    if (r == K_OK && got > 0 && got <= n) {
      std::memcpy(dst, delivered.data() + at, static_cast<size_t>(got));
      at += static_cast<size_t>(got);
    }
    *count = got;
    return r;
  }
  kresult WriteSome(const void* src, int32_t n, int32_t* count) override {
    int32_t got = 0;
    kresult r = ready(n, &got);
    if (r == K_OK && got > 0 && got <= n) accepted.append(static_cast<const char*>(src), static_cast<size_t>(got));
    *count = got;
    return r;
  }
};

TEST(kdevstream, SilenceLimitRestartsAfterEveryPiece) {
  scripted dev;
  dev.SetTimeout(1);
  auto start = clock_type::now();
  // 3 bytes now, 3 after 0.7 s, the rest after 1.4 s: longer than the limit in total, never silent
  // for as long as the limit.
  dev.ready = [&](int32_t want, int32_t* got) {
    double t = seconds_since(start);
    // due is the running total released so far, and dev.at is what was already delivered. At 0.8 s
    // with 3 bytes taken, 6 - 3 gives 3 more. The inner min keeps the unsigned subtraction from
    // wrapping below zero.
    size_t due = t < 0.7 ? 3 : t < 1.4 ? 6 : 10;
    *got = static_cast<int32_t>(std::min<size_t>(due - std::min(due, dev.at), static_cast<size_t>(want)));
    return K_OK;
  };
  char buf[10];
  int32_t count = -1;
  EXPECT_EQ(dev.Read(buf, 10, &count), K_OK);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  // The last four bytes are released at 1.4 s, so the read must outlast the one-second limit; the
  // bound leaves a little slack.
  EXPECT_GE(seconds_since(start), 1.3);
}

TEST(kdevstream, SilentDeviceTimesOutKeepingTheCount) {
  scripted dev;
  EXPECT_EQ(dev.GetTimeout(), 5);
  dev.SetTimeout(1);
  // Counts the polls and also drives the script: the first call yields two bytes, every later one
  // yields none while still reporting success.
  int calls = 0;
  dev.ready = [&](int32_t, int32_t* got) {
    *got = calls++ == 0 ? 2 : 0;
    return K_OK;
  };
  char buf[8];
  int32_t count = -1;
  auto start = clock_type::now();
  EXPECT_EQ(dev.Read(buf, 8, &count), K_TIMEOUT);
  double took = seconds_since(start);
  EXPECT_EQ(count, 2);
  // The limit is one second, with slack below for timing. The upper bound stays under the default
  // of five, which shows that SetTimeout took effect.
  EXPECT_GE(took, 0.95);
  EXPECT_LT(took, 3.0);
  EXPECT_GT(calls, 10);  // polled, not blocked
}

TEST(kdevstream, BadRequestsAndDeviceErrors) {
  scripted dev;
  dev.ready = [](int32_t want, int32_t* got) {
    *got = want + 1;  // more than asked
    return K_OK;
  };
  char buf[4];
  int32_t count = -1;
  EXPECT_EQ(dev.Read(buf, 0, &count), K_FAIL);
  EXPECT_EQ(dev.Read(buf, -3, &count), K_FAIL);
  // The script claims 5 bytes for a request of 4, and the transfer must fail rather than trust
  // that count.
  EXPECT_EQ(dev.Read(buf, 4, &count), K_FAIL);
  dev.ready = [](int32_t, int32_t* got) {
    *got = 0;
    return K_NOOPEN;
  };
  // An error from the primitive reaches the caller as it is, not turned into K_FAIL or a time-out.
  EXPECT_EQ(dev.Write("abcd", 4, &count), K_NOOPEN);
  EXPECT_EQ(count, 0);
  dev.ready = [](int32_t want, int32_t* got) {
    *got = want > 2 ? 2 : want;
    return K_OK;
  };
  // The device takes at most two bytes a call, so five bytes need at least three calls. The
  // accepted text shows that each call resumes where the last one ended.
  EXPECT_EQ(dev.Write("abcde", 5, &count), K_OK);
  EXPECT_EQ(dev.accepted, "abcde");
  kdevstream plain;
  EXPECT_EQ(plain.Read(buf, 4, &count), K_FAIL);  // no primitive
  EXPECT_EQ(plain.Connect("x"), K_FAIL);
  EXPECT_FALSE(plain.IsOpen());
}

// A stream object needs a class deriving from "stream"; the fixture's kernel holds the classes.
a_class* stream_test_class() {
  ktest::the_kernel();
  // The parent is registered only when the kernel does not already have it, since the derived
  // class below needs it.
  if (!find_class("stream")) register_class("stream", "object", object_factory);
  return register_class("kdev_test_stream", "stream", object_factory);
}

TEST(kdevstream, KeepsOnlyStreamObjects) {
  a_class* cls = stream_test_class();
  ASSERT_NE(cls, nullptr);
  object plain;
  plain.SetClass(find_class("object"));
  kdevstream other(&plain);  // not of class "stream"
  EXPECT_EQ(other.GetStreamObject(), nullptr);
  EXPECT_FALSE(other.IsAlive());
  EXPECT_EQ(other.Serve(nullptr, nullptr), K_OK);  // returns at once
  // The device passed in is valid; the call is refused because this one kept no stream object. The
  // null device further down tests the opposite case.
  EXPECT_EQ(other.ForwardToObject(nullptr, &other), K_BADARG);
  object classless;
  kdevstream none(&classless);
  EXPECT_EQ(none.GetStreamObject(), nullptr);

  object streamy;
  streamy.SetClass(cls);
  kdevstream dev(&streamy);
  EXPECT_EQ(dev.GetStreamObject(), &streamy);
  EXPECT_EQ(dev.ForwardToObject(nullptr, nullptr), K_BADARG);
  // Static, so that the lambda can set it without capturing anything.
  static object* seen = nullptr;
  set_kdevstream_connection_handler([](object* o, k_process*, kdevstream*) {
    seen = o;
    return static_cast<kresult>(42);  // any code: it must come back as it is
  });
  EXPECT_EQ(dev.ForwardToObject(nullptr, &other), 42);
  EXPECT_EQ(seen, &streamy);
  // The handler is set by a free function and not on dev, so it is cleared here to keep it from
  // reaching later tests.
  set_kdevstream_connection_handler(nullptr);
  // Setting an object of the wrong class does not keep the earlier one: the device ends up with
  // none.
  dev.SetStreamObject(&plain);
  EXPECT_EQ(dev.GetStreamObject(), nullptr);
}

TEST(kdevstream, ServeUntilClosedAndServeAgain) {
  object streamy;
  streamy.SetClass(stream_test_class());
  kdevstream dev(&streamy);
  ASSERT_EQ(dev.GetStreamObject(), &streamy);
  // The second round uses the same device, so Close must end the current Serve without leaving the
  // device unable to serve again.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(dev.IsAlive());
    // Serve blocks until the device is closed, so it needs its own thread. The explicit async
    // policy matters: a deferred call would not start, and wait_for would not report a time-out.
    auto served = std::async(std::launch::async, [&] { return dev.Serve(nullptr, nullptr); });
    EXPECT_EQ(served.wait_for(std::chrono::milliseconds(250)), std::future_status::timeout);
    auto closed = clock_type::now();
    // Close reports K_FAIL here, yet it must still wake the serving thread, as the following
    // checks show.
    EXPECT_EQ(dev.Close(), K_FAIL);
    ASSERT_EQ(served.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(served.get(), K_OK);
    EXPECT_LT(seconds_since(closed), 0.5);
  }
}

TEST(ksubstream, WindowOverAStream) {
  std::string hundred;
  // The byte at position i is the digit i % 10, so the text read back shows where in the stream it
  // came from.
  for (int i = 0; i < 100; ++i) hundred.push_back(static_cast<char>('0' + i % 10));
  kstring s(hundred.c_str());
  ksubstream w;
  EXPECT_EQ(w.SetWindow(&s, 5, 5), K_FAIL);
  EXPECT_EQ(w.SetWindow(&s, -1, 5), K_FAIL);
  EXPECT_EQ(w.SetWindow(&s, 90, 101), K_FAIL);  // the stream refuses the end
  EXPECT_EQ(w.SetWindow(nullptr, 0, 5), K_FAIL);
  ASSERT_EQ(w.SetWindow(&s, 10, 20), K_OK);
  int32_t size = 0;
  EXPECT_EQ(w.GetSize(&size), K_OK);
  // The end is exclusive: from 10 to 20 the window covers stream positions 10 through 19.
  EXPECT_EQ(size, 10);
  char buf[11];
  int32_t count = 0;
  EXPECT_EQ(w.Read(buf, 10, &count), K_OK);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  (void)w.Rewind();
  EXPECT_EQ(w.Read(buf, 11, &count), K_FAIL);  // never a partial tail
  EXPECT_EQ(w.Read(buf, -1, &count), K_BADARG);
  EXPECT_EQ(w.Seek(-1, 0), K_FAIL);
  // Mode 2 counts from the window's end, not the stream's, so the position becomes 10. Standing
  // there is allowed, but reading a character then fails.
  EXPECT_EQ(w.Seek(0, 2), K_OK);
  int32_t pos = 0;
  EXPECT_EQ(w.Tell(&pos), K_OK);
  EXPECT_EQ(pos, 10);
  char c;
  EXPECT_EQ(w.ReadChar(&c), K_FAIL);
  // Mode 1 is relative to the current position: 10 - 3 is window position 7, stream position 17,
  // which holds '7'.
  EXPECT_EQ(w.Seek(-3, 1), K_OK);
  EXPECT_EQ(w.ReadChar(&c), K_OK);
  EXPECT_EQ(c, '7');
  EXPECT_EQ(w.Write("x", 1, &count), K_FAIL);
  EXPECT_EQ(w.PutCharValue('x'), K_FAIL);
  (void)s.Seek(50, 0);  // the underlying stream moved outside the window
  // The window's position follows that of the underlying stream. At 50 the stream lies outside 10
  // to 20, so Tell has no valid answer, though Close still succeeds.
  EXPECT_EQ(w.Tell(&pos), K_FAIL);
  EXPECT_EQ(w.Close(), K_OK);
}

}  // namespace
