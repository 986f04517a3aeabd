// Shared set-up of the audio tests: one kernel per test program started without modules, a home folder
// of the test's own (so that parallel tests never share the file device's output), the audio module
// registered, and helpers to build frames.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/tests/kernel_fixture.h"
#include "plugin/vekaudio/audiodevice.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/backends/backends.h"

namespace atest {

// The test program's kernel and audio classes, made on first use. HOME is a folder named after the
// running test, which is where the file device writes (the documents folder falls back to HOME).
inline std::string home() {
  static const std::string h = [] {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "audio";
    for (char& c : name)
      if (c == '/') c = '_';
    std::string dir = qx7test::output_dir("vekaudio") + "/" + name;
    std::filesystem::create_directories(dir);
    return dir;
  }();
  return h;
}

inline kernel* setup() {
  static kernel* k = [] {
    setenv("HOME", home().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    static char prog[] = "vekaudio_test";
    static char plain[] = "-kplain";
    static char* argv[] = {prog, plain, nullptr};
    (void)install_vekpix_backends();  // as the program does, before the registries are used
    auto* made = new kernel(qx7test::output_dir("vekaudio_work").c_str(), 2, argv, nullptr, nullptr, nullptr);
    ktest::register_value_classes();
    (void)register_vekaudio_module(nullptr);
    std::atexit([] {
      if (kernel* running = get_kernel()) running->Shutdown();
    });
    return made;
  }();
  return k;
}

// Pushes frames (channels values each) into the stream under the device's playback lock, the way
// producers do; false when they do not fit.
inline bool push_frames(audiodevice* d, fifostream* s, const std::vector<int32_t>& values) {
  scopedlock lock(&d->PlaybackLock());
  return s->Write(values.data(), values.size() * 4, nullptr) == 0;
}

// Bytes queued in the stream, read under the playback lock (the service thread drains it).
inline uint64_t fill_of(audiodevice* d, fifostream* s) {
  scopedlock lock(&d->PlaybackLock());
  return s->GetFill();
}

// Polls the condition every 10 ms until it holds or the seconds have passed.
template <typename F>
bool wait_for(F condition, double seconds) {
  return poll_until(condition, std::chrono::milliseconds(10),
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

}  // namespace atest
