// The kernel's standard streams: a kernel started on an input and an output device gives its "stdin"
// and "stdout" objects those devices, so that a console server run on them holds a dialogue.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "kernel/a_ref.h"
#include "kernel/i_server_stdio.h"
#include "kernel/i_stream.h"
#include "kernel/k_process.h"
#include "kernel/kernel.h"
#include "kernel/kfilestream.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/backends/backends.h"

namespace {

TEST(KernelStdio, ConsoleServerOnTheKernelsStreamsAnswers) {
  int to_console[2], from_console[2];
  ASSERT_EQ(pipe(to_console), 0);
  ASSERT_EQ(pipe(from_console), 0);
  FILE* in_file = fdopen(to_console[0], "r");
  FILE* out_file = fdopen(from_console[1], "w");
  setvbuf(out_file, nullptr, _IONBF, 0);  // every answer reaches the pipe as it is written
  kfilestream in_dev, out_dev;
  in_dev.SetFile(in_file);
  out_dev.SetFile(out_file);

  std::filesystem::create_directories(ktest::home_dir());
  std::filesystem::create_directories(ktest::test_root() + "/work");
  setenv("HOME", ktest::home_dir().c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  static char prog[] = "kernel_stdio_test";
  static char plain[] = "-kplain";
  static char* argv[] = {prog, plain, nullptr};
  (void)install_vekpix_backends();  // as the program does, before the registries are used
  auto* k = new kernel((ktest::test_root() + "/work").c_str(), 2, argv, &in_dev, &out_dev, nullptr);
  ktest::register_value_classes();
  ASSERT_EQ(register_server_stdio_class(), K_OK);

  // The standard objects carry the devices they were made for.
  auto* in_obj = k->RootProcess()->stdin_ref.IsAttached() ? k->RootProcess()->stdin_ref.member : nullptr;
  auto* out_obj = k->RootProcess()->stdout_ref.IsAttached() ? k->RootProcess()->stdout_ref.member : nullptr;
  EXPECT_EQ(stream_device_of(in_obj), &in_dev);
  EXPECT_EQ(stream_device_of(out_obj), &out_dev);

  std::mutex lock;
  std::string answer;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(from_console[0], buffer, sizeof buffer)) > 0) {
      std::lock_guard<std::mutex> hold(lock);
      answer.append(buffer, size_t(n));
    }
  });
  auto answered = [&] {
    std::lock_guard<std::mutex> hold(lock);
    return answer.find("help [classname]\n") != std::string::npos;
  };
  const std::string input = "new\nhelp\nquit\n";
  ASSERT_EQ(write(to_console[1], input.data(), input.size()), ssize_t(input.size()));
  close(to_console[1]);

  a_ref console("server_stdio", "console", 0, A_REF_HERE), scratch("object", "object", 0, A_REF_HERE);
  ASSERT_EQ(k->RunObject(console.member, "", scratch.member, "Run", scratch.member), K_OK);
  (void)poll_until(answered, std::chrono::milliseconds(5), std::chrono::seconds(60));  // checked below

  k->Stop();
  k->Shutdown();
  std::fclose(out_file);
  reader.join();
  std::fclose(in_file);
  close(from_console[0]);
  const std::string dashes = "--------------------------------\n";
  EXPECT_EQ(answer, "new what?\n" + dashes + "help [classname]\n" + dashes);
}

}  // namespace
