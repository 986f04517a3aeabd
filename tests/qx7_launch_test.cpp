// The qx7 program run as a whole: help, a quiet start without a display or sound card, the stored
// password and its refusal, orderly exit.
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

// Runs qx7 with an environment holding only HOME and PATH (no display) and the extra settings, under a
// time limit so that a program that does not end by itself fails the test (124) instead of hanging.
int run_qx7(const std::string& home, const std::vector<std::string>& args, std::string* out,
            const std::vector<std::string>& env = {}, std::string* err = nullptr) {
  std::vector<std::string> argv = {"timeout", "10", "env", "-i", "HOME=" + home, "PATH=/usr/bin:/bin"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(qx7test::binary_dir() + "/qx7");
  argv.insert(argv.end(), args.begin(), args.end());
  return qx7test::run_tool(argv, out, err);
}

// A gui class that no module will ever register: the start-up runs up to the gui step and ends there,
// with or without a display and whatever gui classes exist.
const char* const kNoGui = "nosuchgui";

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

TEST(Qx7Launch, StoresThePasswordHashedAndRefusesAnotherOne) {
  const std::string home = fresh_home("plain");
  std::string out;
  // A gui that cannot be made ends the start-up with -1, which is status 255, after the kernel ran.
  EXPECT_EQ(run_qx7(home, {"-kplain", "-gui", kNoGui}, &out), 255);
  EXPECT_NE(out.find("Kernel Now Running...\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ref_gui.Construct(nosuchgui) failure\n"), std::string::npos) << out;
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
  EXPECT_EQ(run_qx7(home, {"-kplain", "-gui", kNoGui}, &out), 255);
  EXPECT_EQ(run_qx7(home, {"-kplain", "-gui", kNoGui}, &out, {"QX7_KERNEL_PASSWORD=another1"}), 157);
  EXPECT_NE(out.find("new kernel() failure\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Kernel Now Running"), std::string::npos) << out;
  // The setting also starts a fresh data folder with its own password.
  const std::string other = fresh_home("other");
  EXPECT_EQ(run_qx7(other, {"-kplain", "-gui", kNoGui}, &out, {"QX7_KERNEL_PASSWORD=another1"}), 255);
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
  EXPECT_EQ(run_qx7(home, {"-kplain", "-gui", kNoGui}, &out), 255);
  EXPECT_NE(out.find("ref_gui.Construct(nosuchgui) failure\n"), std::string::npos) << out;
}

// A first start with every module, no display and no sound card prints the program's own lines and
// nothing else: the sound libraries' probing of missing cards and servers stays out of sight.
TEST(Qx7Launch, AFirstStartPrintsOnlyTheProgramsOwnLines) {
  const std::string home = fresh_home("quiet");
  std::string out, err;
  EXPECT_EQ(run_qx7(home, {"-gui", kNoGui}, &out, {}, &err), 255);
  EXPECT_EQ(out,
            "initializing thread pool to 4 threads... reinitializing thread pool to 4 threads... done .\n"
            "Kernel Now Running...\n"
            "ref_gui.Construct(nosuchgui) failure\n"
            "Kernel Stopped Running...\n");
  EXPECT_EQ(err, "");
}
