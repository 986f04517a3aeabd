// Kernel dates against Python's time.mktime and date(1), and the deadline timer.
#include "kernel/kdate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "kernel/kstring.h"
#include "tests/support/testsupport.h"

namespace {
using qx7test::tz_guard;
}  // namespace

TEST(kdate, MakeTimeAndDateStampAgreeWithPythonAndDate) {
  tz_guard tz("America/New_York");
  struct {
    int y, mo, d, h, mi, s;
    const char* python;  // the same local date as Python's time.mktime takes it
  } cases[] = {
      {2010, 3, 7, 9, 15, 0, "(2010,3,7,9,15,0,0,0,-1)"},
      {2010, 13, 0, 25, -1, 75, "(2010,12,1,23,0,59,0,0,-1)"},  // clamped to 1 December 23:00:59
      {2010, 1, 5, 0, 0, 0, "(2010,1,5,0,0,0,0,0,-1)"},         // January: month 01
      {2009, 2, 30, 12, 0, 0, "(2009,2,30,12,0,0,0,0,-1)"},      // rolls over to 2 March
      {2010, 6, 31, 23, 59, 59, "(2010,6,31,23,59,59,0,0,-1)"},  // to 1 July, summer time
      {112, 2, 29, 6, 0, 0, "(2012,2,29,6,0,0,0,0,-1)"},         // year as offset from 1900, leap day
  };
  std::string script = "import time\nfor t in [";
  for (const auto& c : cases) script += std::string(c.python) + ",";
  script += "]: print(int(time.mktime(t)))\n";
  std::string out;
  ASSERT_EQ(qx7test::run_tool({"python3", "-c", script}, &out), 0);
  size_t pos = 0;
  for (const auto& c : cases) {
    size_t eol = out.find('\n', pos);
    ASSERT_NE(eol, std::string::npos);
    int64_t expected = std::stoll(out.substr(pos, eol - pos));
    pos = eol + 1;
    int64_t t = make_time(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(t, expected) << c.python;
    std::string stamp;
    ASSERT_EQ(qx7test::run_tool({"date", "-d", "@" + std::to_string(t), "+%Y_%m_%d"}, &stamp), 0);
    kstring ours;
    EXPECT_EQ(format_date_stamp(t, &ours), 0);
    EXPECT_EQ(std::string(ours.GetText()) + "\n", stamp) << c.python;
  }
  int64_t t = make_time(2010, 13, 0, 25, -1, 75);
  EXPECT_EQ(time_year(t), 2010);
  EXPECT_EQ(time_month(t), 12);
  EXPECT_EQ(time_day(t), 1);
  kstring stamp;
  ASSERT_EQ(format_date_stamp(make_time(2010, 3, 7, 0, 0, 0), &stamp), 0);
  EXPECT_STREQ(stamp.GetText(), "2010_03_07");
}

TEST(kdate, Deadline) {
  int64_t now = int64_t(time(nullptr));
  deadline never;
  never.period = 0;
  never.time = now - 100;
  EXPECT_FALSE(never.IsExpired());
  deadline armed;
  armed.period = 5;
  armed.time = now + armed.period;  // armed now
  EXPECT_FALSE(armed.IsExpired());
  armed.time = now - 6 + armed.period;  // armed six seconds ago
  EXPECT_TRUE(armed.IsExpired());
}
