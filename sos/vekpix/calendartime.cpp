// Calendar time through localtime_r and mktime.
#include "sos/vekpix/calendartime.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

// Turns local dates into calendar seconds and back, and cuts microsecond spans into units. The
// normaliser breaks a time into local fields and sends them through the clamping converter, while
// the time code prints the parts that the splitter hands it. The splitter works on plain numbers
// and knows nothing of time zones.
static int32_t clamp_field(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

int64_t calendar_to_time(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  std::tm t{};
  // Both 2010 and 110 end up as tm_year 110.
  t.tm_year = year >= 1900 ? year - 1900 : year;
  t.tm_mon = clamp_field(month, 1, 12) - 1;
  t.tm_mday = clamp_field(day, 1, 31);
  t.tm_hour = clamp_field(hour, 0, 23);
  t.tm_min = clamp_field(minute, 0, 59);
  t.tm_sec = clamp_field(second, 0, 59);
  // A negative value makes mktime find out whether daylight saving applies on that date.
  t.tm_isdst = -1;
  return int64_t(std::mktime(&t));
}

const char* time_text(int64_t time) {
  thread_local char buffer[64];
  std::time_t t = std::time_t(time);
  if (!ctime_r(&t, buffer)) buffer[0] = 0;
  return buffer;
}

int64_t normalised_local_time(int64_t time) {
  std::time_t t = std::time_t(time);
  std::tm fields{};
  if (!localtime_r(&t, &fields)) return int64_t(std::time(nullptr));
  return calendar_to_time(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                          fields.tm_sec);
}

void split_time_microseconds(int64_t time, int64_t* microseconds, int64_t* milliseconds, int64_t* seconds,
                             int64_t* minutes, int64_t* hours, int64_t* days, int64_t* weeks) {
  struct part {
    int64_t* out;
    int64_t unit;
  };
  const part parts[] = {{weeks, INT64_C(604800000000)}, {days, INT64_C(86400000000)},
                        {hours, INT64_C(3600000000)},   {minutes, INT64_C(60000000)},
                        {seconds, INT64_C(1000000)},    {milliseconds, INT64_C(1000)}};
  for (const part& p : parts) {
    // A unit not asked for stays in the rest: without weeks and days, 90000000000 gives 25 hours.
    if (!p.out) continue;
    *p.out = time / p.unit;
    time %= p.unit;
  }
  if (microseconds) *microseconds = time;
}

size_t format_time_code(int64_t time, char* out, size_t size) {
  int64_t ms = 0, s = 0, m = 0, h = 0;
  split_time_microseconds(time, nullptr, &ms, &s, &m, &h, nullptr, nullptr);
  const int n = std::snprintf(out, size, "%01" PRId64 ":%02" PRId64 ":%02" PRId64 ":%03" PRId64, h, m, s, ms);
  // snprintf reports the length the whole text needs, so a result of size or more means out was
  // cut.
  return n < 0 ? 0 : static_cast<size_t>(n);
}
