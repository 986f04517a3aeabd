// Checks of the test helpers themselves: output folders and running outside tools.
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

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
