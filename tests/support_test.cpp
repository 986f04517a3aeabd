// Checks of the test helpers themselves: output folders, running outside tools, the private X server,
// the sanitizer reports of a program a test started.
#include "tests/support/qx7_program.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfbserver.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

TEST(TestSupport, OutputDirIsCreatedAndWritable) {
  std::string dir = qx7test::output_dir("support");
  ASSERT_TRUE(qx7test::write_file(dir + "/hello.txt", "hello"));
  std::string back;
  ASSERT_TRUE(qx7test::read_file(dir + "/hello.txt", &back));
  EXPECT_EQ(back, "hello");
}

TEST(TestSupport, RunToolPassesArgumentsWithoutShell) {
  std::string out;
  ASSERT_EQ(qx7test::run_tool({"printf", "%s|", "a b", "$HOME;"}, &out), 0);
  EXPECT_EQ(out, "a b|$HOME;|");
  EXPECT_EQ(qx7test::run_tool({"cat"}, &out, nullptr, "piped"), 0);
  EXPECT_EQ(out, "piped");
  EXPECT_EQ(qx7test::run_tool({"qx7-no-such-program"}), -1);
}

// A crashed test leaves its server running; ctest waits for the test's output to close, so the server
// must hold none of it.
TEST(TestSupport, PrivateXvfbHoldsNoneOfTheTestsOutput) {
  if (!qx7test::have_tool("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const int saved_stdout = dup(1), saved_stdin = dup(0);
  ASSERT_GE(saved_stdout, 0);
  ASSERT_GE(saved_stdin, 0);
  fflush(stdout);
  ASSERT_EQ(dup2(out[1], 1), 1);
  ASSERT_EQ(dup2(out[1], 0), 0);  // the write end under stdin too: any inherited copy keeps the pipe open
  close(out[1]);
  qx7test::xvfb_server server;
  std::string error;
  const bool started = server.Start(64, 64, &error);
  dup2(saved_stdout, 1);
  dup2(saved_stdin, 0);
  close(saved_stdout);
  close(saved_stdin);
  ASSERT_TRUE(started) << error;
  // Every copy of the write end is gone unless the server kept one: the read end then sees the end.
  pollfd p{out[0], POLLIN, 0};
  const int n = poll(&p, 1, 1000);
  char c;
  const bool ended = n == 1 && read(out[0], &c, 1) == 0;
  close(out[0]);
  server.Stop();
  EXPECT_TRUE(ended) << "the server holds the test's output open";
}

// A window test fails on a sanitizer report of the program it started: each kind's first line is found
// among the program's own lines, and nothing else is taken for one.
TEST(TestSupport, SanitizerReportsAreFoundInAProgramsOutput) {
  const std::string program_lines = "Kernel Stopped Running...\nloading file: \"error.ttf\"...success\n";
  const struct {
    const char* report;
    const char* found;
  } cases[] = {
      {"", ""},
      {"AddressSanitizer:DEADLYSIGNAL\n==1==ERROR: AddressSanitizer: SEGV on unknown address 0x6aad\n"
       "    #0 0x7f in __dynamic_cast\n",
       "AddressSanitizer:DEADLYSIGNAL\n==1==ERROR: AddressSanitizer: SEGV on unknown address 0x6aad\n"},
      {"==2==ERROR: AddressSanitizer: heap-use-after-free on address 0x61a0\nREAD of size 8\n",
       "==2==ERROR: AddressSanitizer: heap-use-after-free on address 0x61a0\n"},
      {"==3==ERROR: LeakSanitizer: detected memory leaks\n", "==3==ERROR: LeakSanitizer: detected memory leaks\n"},
      {"kernel/a.cpp:10:5: runtime error: signed integer overflow\n",
       "kernel/a.cpp:10:5: runtime error: signed integer overflow\n"},
      {"WARNING: ThreadSanitizer: data race (pid=4)\n", "WARNING: ThreadSanitizer: data race (pid=4)\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qx7test::sanitizer_reports(program_lines + c.report + program_lines), c.found) << c.report;
}

// The sanitizers' settings of the test reach the program it starts; no others do.
TEST(TestSupport, SanitizerSettingsAreHandedToTheProgram) {
  qx7test::env_guard env;
  env.set("ASAN_OPTIONS", "detect_leaks=1");
  env.set("LSAN_OPTIONS", nullptr);
  env.set("UBSAN_OPTIONS", "halt_on_error=1");
  env.set("TSAN_OPTIONS", nullptr);
  EXPECT_EQ(qx7test::sanitizer_environment(),
            (std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=1", "UBSAN_OPTIONS=halt_on_error=1"}));
}
