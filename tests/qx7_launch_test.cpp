// The qx7 program run as a whole: help, a start without a display, password refusal, orderly exit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {
namespace fs = std::filesystem;

// Runs qx7 with an environment holding only HOME (no display) and the extra settings, under a
// time limit so that a program that does not end by itself fails the test (124) instead of hanging.
int run_qx7(const std::string& home, const std::vector<std::string>& args, std::string* out,
            const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv = {"timeout", "10", "env", "-i", "HOME=" + home};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(qx7test::binary_dir() + "/qx7");
  argv.insert(argv.end(), args.begin(), args.end());
  return qx7test::run_tool(argv, out);
}

std::string fresh_home(const char* name) {
  const std::string home = qx7test::output_dir("qx7_launch") + "/" + name;
  fs::remove_all(home);
  fs::create_directories(home);
  return home;
}
}  // namespace

TEST(Qx7Launch, HelpPrintsTheOptionParagraphsBeforeAnyKernelExists) {
  const std::string home = fresh_home("help");
  std::string out;
  ASSERT_EQ(run_qx7(home, {"-h"}, &out), 0);
  EXPECT_EQ(out.find("-gui\n"), 0u) << out;
  for (const char* piece : {"    overrides the default gui class which is guiwin", "\n-app\n", "\n[-help]\n",
                            "    make the program to print this very display."})
    EXPECT_NE(out.find(piece), std::string::npos) << piece << "\n" << out;
  EXPECT_EQ(out.find("-waitend"), std::string::npos);
  EXPECT_EQ(out.find("Kernel"), std::string::npos);
  EXPECT_FALSE(fs::exists(home + "/.qx7"));
}

TEST(Qx7Launch, StartsWithoutADisplayAndFailsCleanlyAtTheGuiStep) {
  const std::string home = fresh_home("plain");
  std::string out;
  // No gui class exists: the gui step fails with -1, which is status 255; the program ends by itself.
  EXPECT_EQ(run_qx7(home, {"-kplain"}, &out), 255);
  EXPECT_NE(out.find("Kernel Now Running...\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ref_gui.Construct(guiwin) failure\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Kernel Stopped Running...\n"), std::string::npos) << out;
  ASSERT_TRUE(fs::is_directory(home + "/.qx7"));
  // The password is stored salted and hashed, readable by the owner only.
  const std::string password = home + "/.qx7/o/password";
  ASSERT_TRUE(fs::exists(password));
  struct stat st {};
  ASSERT_EQ(stat(password.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream f(password, std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(stored.find("tulipbed"), std::string::npos);
  EXPECT_NE(stored.find("pbkdf2-sha256$"), std::string::npos);

  // The same password passes again; another one ends start-up with -99 (status 157).
  EXPECT_EQ(run_qx7(home, {"-kplain"}, &out), 255);
  EXPECT_EQ(run_qx7(home, {"-kplain"}, &out, {"QX7_KERNEL_PASSWORD=another1"}), 157);
  EXPECT_NE(out.find("new kernel() failure\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Kernel Now Running"), std::string::npos) << out;
  // The setting also starts a fresh data folder with its own password.
  const std::string other = fresh_home("other");
  EXPECT_EQ(run_qx7(other, {"-kplain"}, &out, {"QX7_KERNEL_PASSWORD=another1"}), 255);
}

TEST(Qx7Launch, WithModulesTheGraphicsPluginRegistersAndTheGuiStepStillFailsCleanly) {
  const std::string home = fresh_home("modules");
  std::string out;
  // The module list runs (no "-kplain"): the graphics plug-in registers its classes at start-up; no
  // gui class exists yet, so the gui step fails as before with -1 (status 255), without a crash.
  EXPECT_EQ(run_qx7(home, {}, &out), 255);
  EXPECT_NE(out.find("Kernel Now Running...\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ref_gui.Construct(guiwin) failure\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Kernel Stopped Running...\n"), std::string::npos) << out;
}

TEST(Qx7Launch, AGuiNamedOnTheCommandLineIsReported) {
  const std::string home = fresh_home("gui");
  std::string out;
  EXPECT_EQ(run_qx7(home, {"-kplain", "-gui", "nosuchgui"}, &out), 255);
  EXPECT_NE(out.find("ref_gui.Construct(nosuchgui) failure\n"), std::string::npos) << out;
}
