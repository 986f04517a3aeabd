// Kernel system information items and their numbering.
#include "kernel/ksysinfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "tests/support/testsupport.h"

namespace {
using qx7test::env_guard;

// Runs one query and returns its text. The result code is stored only when the caller passes a
// pointer, so checks that need just the text stay short.
std::string item(int32_t index, int32_t* result = nullptr) {
  kstring out;
  int32_t r = system_info_text(index, &out);
  if (result) *result = r;
  return out.GetText();
}
}  // namespace

TEST(ksysinfo, ItemsUnknownItemsAndFolders) {
  env_guard env;
  std::string home = qx7test::output_dir("ksysinfo") + "/home";
  // The old tree goes first, so home holds nothing but Documents. Item 14 must then name a Desktop
  // folder that does not exist.
  qx7test::run_tool({"rm", "-rf", home});
  ASSERT_EQ(qx7test::run_tool({"mkdir", "-p", home + "/Documents"}), 0);
  env.set("HOME", home.c_str());
  env.set("XDG_CONFIG_HOME", nullptr);
  env.set("ProgramFiles", nullptr);
  // LC_ALL and LC_MESSAGES normally take precedence over LANG, so both are unset before the LANG
  // values below decide item 12.
  env.set("LC_ALL", nullptr);
  env.set("LC_MESSAGES", nullptr);

  int32_t r = 0;
  for (int32_t index : {0, 4, 10, 16, 18, 19, 20, -3}) {
    item(index, &r);
    EXPECT_EQ(r, K_NOTFOUND) << index;
  }
  EXPECT_EQ(system_info_text(13, nullptr), K_BADARG);

  EXPECT_EQ(item(13), home + "/Documents/");
  EXPECT_EQ(item(14), home + "/Desktop/");
  // Without ProgramFiles the answer depends on who runs the test; once the variable is set below,
  // it wins for both kinds of user.
  EXPECT_EQ(item(15), is_admin() ? "/" : home + "/Documents/");
  env.set("ProgramFiles", "/opt/pf");
  EXPECT_EQ(item(15), "/opt/pf/");

  env.set("LANG", "hr_HR.UTF-8");
  EXPECT_EQ(item(12), "hr");
  env.set("LANG", "sr_RS");
  EXPECT_EQ(item(12), "hr");  // the same language group answers "hr"
  env.set("LANG", "de_AT");
  EXPECT_EQ(item(12), "de");

  std::string out;
  ASSERT_EQ(qx7test::run_tool({"uname", "-n"}, &out), 0);
  EXPECT_EQ(item(6) + "\n", out);
  ASSERT_EQ(qx7test::run_tool({"id", "-un"}, &out), 0);
  EXPECT_EQ(item(11) + "\n", out);
  ASSERT_EQ(qx7test::run_tool({"uname", "-r"}, &out), 0);
  // atoi stops at the first non-digit, so a release such as 6.8.0 gives "6".
  EXPECT_EQ(item(8), std::to_string(std::atoi(out.c_str())));
  std::string version = item(5);
  EXPECT_EQ(version.substr(version.size() - 15), " (Version 1500)");
  EXPECT_EQ(is_admin(), geteuid() == 0);
}
