// With no sound card (as on build machines) the PortAudio back-end reports itself unavailable, quietly
// and within bounds: no class, no device, and a device that cannot open stays "opening" and still ends.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "kernel/a_class.h"
#include "plugin/vekaudio/tests/vekaudio_fixture.h"
#include "plugin/vekaudio/vekaudio_pa.h"

namespace {

// Sends the process's standard error to /dev/null while it lives: the sound libraries complain at
// length about missing cards.
class quiet_stderr {
 public:
  quiet_stderr() : saved(dup(2)) {
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      (void)dup2(null_fd, 2);
      close(null_fd);
    }
  }
  ~quiet_stderr() {
    if (saved >= 0) {
      (void)dup2(saved, 2);
      close(saved);
    }
  }

 private:
  int saved;
};

TEST(PortAudioWithoutCard, ReportsItselfUnavailableWithoutHanging) {
  atest::setup();
  qx7test::env_guard env;
  env.set("JACK_NO_START_SERVER", "1");
  a_class* record = nullptr;
  {
    quiet_stderr quiet;
    auto result = std::async(std::launch::async, [] { return register_vekaudio_pa_module(nullptr); });
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    record = result.get();
  }
  EXPECT_EQ(register_vekaudio_pa_module(nullptr), record);  // once
  if (record) GTEST_SKIP() << "this machine has a sound device";
  EXPECT_EQ(find_class("vekaudio_pa"), nullptr);
  kstring name;
  EXPECT_EQ(find_default_audio_device(&name, false), nullptr);

  // A device whose open fails keeps trying while a stream exists, and still ends when destroyed.
  auto* d = new vekaudio_pa();
  d->device_index = 0;
  d->StartServiceThreads();
  audio_stream_link link;
  ASSERT_NE(link.Attach(d, 2, false), nullptr);
  ASSERT_TRUE(atest::wait_for([&] { return d->GetState() == AUDIO_OPENING; }, 5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(d->GetState(), AUDIO_OPENING);
  EXPECT_FALSE(d->HasStream());
  const auto start = std::chrono::steady_clock::now();
  delete d;
  link.device = nullptr;
  link.stream = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

}  // namespace
