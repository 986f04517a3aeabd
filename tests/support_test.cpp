// Checks of the test helpers themselves: output folders, running outside tools, the private X server.
#include "tests/support/testsupport.h"
#include "tests/support/xvfbserver.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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
