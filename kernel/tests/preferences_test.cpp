// Tests of per-class preferences: kept across runs, readable as an INI file, doubles read back
// exactly, and concurrent writers losing nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"

namespace {

a_class* prefs_class() {
  ktest::the_kernel();
  a_class* c = find_class("pref_window");
  return c ? c : register_class("pref_window", "object", object_factory);
}

std::string preference_file() {
  kstring folder;
  EXPECT_EQ(prefs_class()->GetStaticFolder(&folder), K_OK);
  std::string path = folder.GetText();
  if (path.empty() || path.back() != '/') path += "/";
  return path + "__auto_preferences__";
}

}  // namespace

// Run only by the test below, as a separate program run.
TEST(Preferences, DISABLED_WriteForTheNextRun) {
  prefs_class();
  a_ref w("pref_window", "w", 0, A_REF_HERE);
  (void)w.member->SetText("Main");
  ASSERT_EQ(w.member->WritePreferenceInt("Left", 120), K_OK);
  ASSERT_EQ(w.member->WritePreferenceDouble("Zoom", 0.1 + 0.2), K_OK);
  ASSERT_EQ(w.member->WritePreference("Folder", "/tmp/clips"), K_OK);
}

TEST(Preferences, WrittenByOneRunAreReadByTheNext) {
  std::remove(preference_file().c_str());
  std::string out, err;
  ASSERT_EQ(qx7test::run_tool({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                               "--gtest_filter=Preferences.DISABLED_WriteForTheNextRun"},
                              &out, &err),
            0)
      << out << err;
  a_ref w("pref_window", "w", 0, A_REF_HERE);
  (void)w.member->SetText("Main");
  int32_t left = 0;
  double zoom = 0;
  ASSERT_EQ(w.member->ReadPreferenceInt("Left", &left), K_OK);
  EXPECT_EQ(left, 120);
  ASSERT_EQ(w.member->ReadPreferenceDouble("Zoom", &zoom), K_OK);
  EXPECT_EQ(zoom, 0.1 + 0.2);  // exactly: 17 significant digits are needed here
  int32_t untouched = 5;
  EXPECT_NE(w.member->ReadPreferenceInt("Missing", &untouched), K_OK);
  EXPECT_EQ(untouched, 5);
  // Another section of the same class sees nothing; an empty section name cannot be used.
  a_ref other("pref_window", "o", 0, A_REF_HERE);
  (void)other.member->SetText("Other");
  EXPECT_NE(other.member->ReadPreferenceInt("Left", &left), K_OK);
  (void)other.member->SetText("");
  EXPECT_EQ(other.member->WritePreference("Left", "1"), K_FAIL);

  // Python's INI reader reads the same file.
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1])\n"
      "print(c['Main']['Left'], float(c['Main']['Zoom'])==0.1+0.2, c['Main']['Folder'])\n";
  ASSERT_EQ(qx7test::run_tool({"python3", "-c", script, preference_file()}, &out, &err), 0) << err;
  EXPECT_EQ(out, "120 True /tmp/clips\n");
}

TEST(Preferences, ConcurrentWritersLoseNothing) {
  // A class of its own: the other test of this file runs in parallel on the file of "pref_window".
  ktest::the_kernel();
  if (!find_class("pref_busy")) register_class("pref_busy", "object", object_factory);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([t] {
      a_ref w("pref_busy", "w", 0, A_REF_HERE);
      (void)w.member->SetText("Busy");
      for (int i = 0; i < 25; i++)
        (void)w.member->WritePreferenceInt(("k" + std::to_string(t) + "_" + std::to_string(i)).c_str(), i);
    });
  }
  for (std::thread& th : threads) th.join();
  a_ref r("pref_busy", "r", 0, A_REF_HERE);
  (void)r.member->SetText("Busy");
  for (int t = 0; t < 8; t++)
    for (int i = 0; i < 25; i++) {
      int32_t v = -1;
      EXPECT_EQ(r.member->ReadPreferenceInt(("k" + std::to_string(t) + "_" + std::to_string(i)).c_str(), &v), K_OK);
      EXPECT_EQ(v, i);
    }
}

// A temporary file of the preferences that a killed run left beside them is removed by the next write
// of preferences in that folder; the writes leave none of their own.
TEST(Preferences, LeftoverTemporaryFilesOfEndedRunsAreRemoved) {
  ktest::the_kernel();
  a_class* c = find_class("pref_sweep") ? find_class("pref_sweep") : register_class("pref_sweep", "object", object_factory);
  kstring folder;
  ASSERT_EQ(c->GetStaticFolder(&folder), K_OK);
  ASSERT_EQ(make_folder_path(folder.GetText()), K_OK);
  std::string dir = folder.GetText();
  if (dir.back() != '/') dir += "/";
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string leftover = dir + ".qx7-__auto_preferences__.tmp" + std::to_string(child) + ".0";
  ASSERT_TRUE(qx7test::write_file(leftover, "[Half]\nwritten="));
  a_ref w("pref_sweep", "w", 0, A_REF_HERE);
  (void)w.member->SetText("Main");
  ASSERT_EQ(w.member->WritePreferenceInt("Left", 7), K_OK);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}
