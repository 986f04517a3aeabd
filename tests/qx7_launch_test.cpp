// The qx7 program run as a whole: help, a quiet start without a display or sound card, the stored
// password and its refusal, orderly exit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/hang_guard.h"
#include "tests/support/testsupport.h"

namespace {
namespace fs = std::filesystem;

// The time limit of a run: a guard against a hang only (a program that does not end by itself fails the
// test with 124 instead of holding it), far over what a start takes on a loaded machine or under a
// sanitizer: what is left of the test's time, in whole seconds (at least one: `timeout 0` waits for ever).
std::string run_limit() {
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(qx7test::hang_guard()).count();
  return std::to_string(left > 1 ? left : 1);
}

// Runs qx7 with an environment holding only HOME and PATH (no display) and the extra settings, under the
// time limit.
int run_qx7(const std::string& home, const std::vector<std::string>& args, std::string* out,
            const std::vector<std::string>& env = {}, std::string* err = nullptr) {
  std::vector<std::string> argv = {"timeout", run_limit(), "env", "-i", "HOME=" + home, "PATH=/usr/bin:/bin"};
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
  // What it says is what the program does: guiwin on Linux, and the editor's own application.
  for (const char* piece : {"    overrides the default gui class which is guiwin for this platform\n    (linux).",
                            "\n-app\n", "    overrides the default guiapp class which is \"qx7\" for this program.",
                            "\n[-help]\n", "    make the program to print this very display."})
    EXPECT_NE(out.find(piece), std::string::npos) << piece << "\n" << out;
  EXPECT_EQ(out.find("windows"), std::string::npos) << out;
  EXPECT_EQ(out.find("-waitend"), std::string::npos);
  EXPECT_EQ(out.find("Kernel"), std::string::npos);
  EXPECT_FALSE(fs::exists(home + "/.qx7"));
}

// The data folder is ".qx7" in the documents folder where there is one, and the README says so.
TEST(Qx7Launch, MakesTheDataFolderInTheDocumentsFolderAsTheReadmeSays) {
  const std::string home = fresh_home("documents");
  fs::create_directories(home + "/Documents");
  std::string out;
  EXPECT_EQ(run_qx7(home, {"-kplain", "-gui", kNoGui}, &out), 255);
  EXPECT_TRUE(fs::is_directory(home + "/Documents/.qx7")) << out;
  EXPECT_FALSE(fs::exists(home + "/.qx7"));
  std::string readme;
  ASSERT_TRUE(qx7test::read_file(qx7test::source_dir() + "/README.md", &readme));
  // Joined into one line: the paragraph wraps where it likes.
  for (char& c : readme)
    if (c == '\n') c = ' ';
  EXPECT_NE(readme.find("creates the data folder `.qx7` in your documents folder — `~/Documents/.qx7/`"),
            std::string::npos);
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

TEST(Qx7Launch, WithModulesAndNoApplicationClassTheStartEndsAfterTheGuiStep) {
  const std::string home = fresh_home("modules");
  std::string out;
  // The module list runs (no "-kplain"): the graphics plug-in and the back-ends register, so the
  // default gui "guiwin" is made; an application class named on the command line that does not exist
  // leaves nothing to run: the start ends with a message and -1 (status 255) instead of waiting.
  EXPECT_EQ(run_qx7(home, {"-app", "nosuchapp"}, &out), 255);
  EXPECT_NE(out.find("Kernel Now Running...\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ref_gui.Construct(guiwin) failure"), std::string::npos) << out;
  EXPECT_NE(out.find("no application: class \"nosuchapp\" is missing or is no guiapp\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Kernel Stopped Running...\n"), std::string::npos) << out;
  // Without arguments the entry point's application "qx7" is not registered (yet): the plain "guiapp"
  // runs, and without a display its window cannot open (253).
  std::string err;
  EXPECT_EQ(run_qx7(home, {}, &out, {}, &err), 253) << out;
  EXPECT_EQ(out.find("no application"), std::string::npos) << out;
  EXPECT_NE(err.find("guiwin: the window could not be opened: no display"), std::string::npos) << err;
}

TEST(Qx7Launch, AGuiNamedOnTheCommandLineIsReported) {
  const std::string home = fresh_home("gui");
  std::string out;
  EXPECT_EQ(run_qx7(home, {"-kplain", "-gui", kNoGui}, &out), 255);
  EXPECT_NE(out.find("ref_gui.Construct(nosuchgui) failure\n"), std::string::npos) << out;
}

// A first start with every module, no display and no sound card prints the program's own lines and
// nothing else (the unknown gui gives way to a registered one, and the missing application ends it): the sound libraries' probing of missing cards and servers stays out of sight. The font
// module's scan lines come while the modules start.
TEST(Qx7Launch, AFirstStartPrintsOnlyTheProgramsOwnLines) {
  const std::string home = fresh_home("quiet");
  std::string out, err;
  EXPECT_EQ(run_qx7(home, {"-gui", kNoGui, "-app", "nosuchapp"}, &out, {}, &err), 255);
  const std::string first = "initializing thread pool to 4 threads... ";
  ASSERT_EQ(out.find(first), 0u) << out;
  const size_t rest = out.find("reinitializing thread pool");
  ASSERT_NE(rest, std::string::npos) << out;
  const std::string scans = out.substr(first.size(), rest - first.size());
  EXPECT_EQ(scans.find("scanning \"" + qx7test::binary_dir() + "/font/\" for fonts..."), 0u) << out;
  for (size_t at = 0; at < scans.size();) {
    const size_t end = scans.find('\n', at);
    ASSERT_NE(end, std::string::npos) << scans;
    const std::string line = scans.substr(at, end - at);
    EXPECT_TRUE(line.rfind("scanning \"", 0) == 0 || line.rfind("loading file: \"", 0) == 0 ||
                line.rfind("done scanning \"", 0) == 0)
        << line;
    at = end + 1;
  }
  EXPECT_EQ(out.substr(rest),
            "reinitializing thread pool to 4 threads... done .\n"
            "Kernel Now Running...\n"
            "no application: class \"nosuchapp\" is missing or is no guiapp\n"
            "Kernel Stopped Running...\n");
  EXPECT_EQ(err, "");
}

// A copy of the program in a fresh folder scans the "font" folder beside it: a font file there is
// loaded; without the folder the scan reports no files.
TEST(Qx7Launch, ACopyScansTheFontFolderBesideIt) {
  const std::string home = fresh_home("fonts");
  const std::string prog = home + "/prog", bare = home + "/bare";
  fs::create_directories(prog + "/font");
  fs::create_directories(bare);
  fs::copy_file(qx7test::binary_dir() + "/qx7", prog + "/qx7");
  fs::copy_file(qx7test::binary_dir() + "/qx7", bare + "/qx7");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", prog + "/font/Vivadez.ttf");
  // No fonts configuration: only the folder beside the program is scanned.
  const std::vector<std::string> env = {"FONTCONFIG_FILE=" + home + "/missing.conf"};
  std::string out;
  std::vector<std::string> argv = {"timeout", run_limit(), "env", "-i", "HOME=" + home, "PATH=/usr/bin:/bin", env[0],
                                   prog + "/qx7", "-gui", kNoGui, "-app", "nosuchapp"};
  EXPECT_EQ(qx7test::run_tool(argv, &out), 255);
  EXPECT_NE(out.find("scanning \"" + prog + "/font/\" for fonts...... 1 files\n"
                     "loading file: \"" + prog + "/font/Vivadez.ttf\"...success\n"
                     "done scanning \"" + prog + "/font/\"\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Kernel Stopped Running...\n"), std::string::npos) << out;
  argv[7] = bare + "/qx7";
  EXPECT_EQ(qx7test::run_tool(argv, &out), 255);
  EXPECT_NE(out.find("scanning \"" + bare + "/font/\" for fonts...... no files\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("loading file"), std::string::npos) << out;
}
