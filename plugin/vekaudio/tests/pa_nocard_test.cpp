// With no sound card (as on build machines) the PortAudio back-end reports itself unavailable, quietly
// and within bounds: no class, no device, nothing from the sound libraries on standard error, one line
// from the program when an output device is asked for, and a device that cannot open stays "opening"
// and still ends.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include "kernel/a_class.h"
#include "plugin/vekaudio/tests/vekaudio_fixture.h"
#include "plugin/vekaudio/vekaudio_pa.h"
#include "sos/ktext/kdiag.h"

namespace {

// Sends the process's standard error to a file while it lives; Text() is what was written there.
class captured_stderr {
 public:
  captured_stderr() : saved(dup(2)) {
    path = qx7test::output_dir("pa_nocard") + "/stderr.txt";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      (void)dup2(fd, 2);
      close(fd);
    }
  }
  ~captured_stderr() { Restore(); }
  void Restore() {
    if (saved >= 0) {
      (void)dup2(saved, 2);
      close(saved);
      saved = -1;
    }
  }
  std::string Text() const {
    std::ifstream f(path);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }

 private:
  int saved;
  std::string path;
};

void collect(void* user, diag_stream, const char* text) { *static_cast<std::string*>(user) += text; }

TEST(PortAudioWithoutCard, ReportsItselfUnavailableWithoutHanging) {
  atest::setup();
  qx7test::env_guard env;
  env.set("JACK_NO_START_SERVER", "1");
  a_class* record = nullptr;
  std::string library_noise;
  {
    captured_stderr err;
    auto result = std::async(std::launch::async, [] { return register_vekaudio_pa_module(nullptr); });
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    record = result.get();
    err.Restore();
    library_noise = err.Text();
  }
  EXPECT_EQ(register_vekaudio_pa_module(nullptr), record);  // once
  if (record) GTEST_SKIP() << "this machine has a sound device";
  EXPECT_EQ(library_noise, "");
  EXPECT_EQ(find_class("vekaudio_pa"), nullptr);
  // Asked for an output device, the module says once that there is none.
  std::string said;
  const diag_sink old = set_diag_sink(collect, &said);
  kstring name;
  EXPECT_EQ(find_default_audio_device(&name, true), nullptr);
  EXPECT_EQ(said, "");
  EXPECT_EQ(find_default_audio_device(&name, false), nullptr);
  EXPECT_EQ(find_default_audio_device(&name, false), nullptr);
  (void)set_diag_sink(old, nullptr);
  EXPECT_EQ(said, "no audio output device found\n");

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
