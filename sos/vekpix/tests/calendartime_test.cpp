// Calendar time against Python's time module.
#include "sos/vekpix/calendartime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {
using qx7test::tz_guard;
}  // namespace

TEST(calendartime, AgreesWithPythonMktime) {
  tz_guard tz("Europe/Berlin");
  struct {
    int y, mo, d, h, mi, s;
    const char* python;  // the same date as Python gets it after our clamping
  } cases[] = {
      {2010, 3, 7, 12, 30, 0, "(2010,3,7,12,30,0,0,0,-1)"},
      {2010, 13, 0, 25, -1, 75, "(2010,12,1,23,0,59,0,0,-1)"},  // clamped fields
      {2010, 2, 31, 8, 0, 0, "(2010,2,31,8,0,0,0,0,-1)"},        // rolls over into March
      {2011, 4, 31, 0, 0, 0, "(2011,4,31,0,0,0,0,0,-1)"},        // into May
      {110, 7, 1, 12, 0, 0, "(2010,7,1,12,0,0,0,0,-1)"},         // a year below 1900 is an offset
      {2010, 7, 1, 12, 0, 0, "(2010,7,1,12,0,0,0,0,-1)"},        // summer time
      {1970, 1, 1, 0, 0, 0, "(1970,1,1,0,0,0,0,0,-1)"},
  };
  // One Python run answers every case, one line each.
  std::string script = "import time\nfor t in [";
  for (const auto& c : cases) script += std::string(c.python) + ",";
  script += "]: print(int(time.mktime(t)))\n";
  std::string out;
  ASSERT_EQ(qx7test::run_tool({"python3", "-c", script}, &out), 0);
  size_t pos = 0;
  for (const auto& c : cases) {
    size_t eol = out.find('\n', pos);
    ASSERT_NE(eol, std::string::npos);
    EXPECT_EQ(calendar_to_time(c.y, c.mo, c.d, c.h, c.mi, c.s), std::stoll(out.substr(pos, eol - pos))) << c.python;
    pos = eol + 1;
  }
  int64_t t = calendar_to_time(2010, 13, 0, 25, -1, 75);
  ASSERT_EQ(qx7test::run_tool({"python3", "-c", "import time; print(time.ctime(" + std::to_string(t) + "))"}, &out), 0);
  EXPECT_EQ(std::string(time_text(t)), out);
  EXPECT_EQ(std::string(time_text(t)), "Wed Dec  1 23:00:59 2010\n");
}

TEST(calendartime, ATimeSplitsIntoThePartsAskedFor) {
  // Only the parts asked for are filled; each takes its units off the rest.
  const int64_t time = INT64_C(2) * 604800000000 + INT64_C(3) * 86400000000 + 3723004005;
  int64_t us = -1, ms = -1, sec = -1, min = -1, h = -1, d = -1, w = -1;
  split_time_microseconds(time, &us, &ms, &sec, &min, &h, &d, &w);
  EXPECT_EQ(std::vector<int64_t>({w, d, h, min, sec, ms, us}), std::vector<int64_t>({2, 3, 1, 2, 3, 4, 5}));
  us = ms = sec = min = h = d = w = -1;
  split_time_microseconds(time, &us, nullptr, &sec, nullptr, &h, nullptr, nullptr);
  EXPECT_EQ(std::vector<int64_t>({w, d, h, min, sec, ms, us}),
            std::vector<int64_t>({-1, -1, 2 * 168 + 3 * 24 + 1, -1, 123, -1, 4005}));
}
