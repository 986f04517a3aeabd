// xvfb_suite: a test fixture base whose whole suite shares one private Xvfb of 1280 × 1024.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/xvfbserver.h"

namespace qx7test {

// The server starts before the suite's first test and stops after its last. DISPLAY names it for the
// whole process (FLTK and Xlib clients open it from there). A test skips when Xvfb is missing;
// derived fixtures call xvfb_suite::SetUp() first and return when IsSkipped().
template <class Base = ::testing::Test>
class xvfb_suite : public Base {
 public:
  static void SetUpTestSuite() {
    server() = start_xvfb_for_suite(1280, 1024);
    if (server()) setenv("DISPLAY", server()->display().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete server();
    server() = nullptr;
  }

 protected:
  void SetUp() override {
    if (!server()) GTEST_SKIP() << "no Xvfb";
    display_ = server()->display();
  }

  // Runs xdotool with the arguments, then types Escape as an end mark for the caller's event loop.
  void SendWithEndMark(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(run_x_tool(display_, argv), 0);
    EXPECT_EQ(run_x_tool(display_, {"xdotool", "key", "Escape"}), 0);
  }

  static xvfb_server*& server() {
    static xvfb_server* s = nullptr;
    return s;
  }

  std::string display_;
};

}  // namespace qx7test
