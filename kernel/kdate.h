// Kernel dates: local calendar time in seconds, date stamps, and the deadline timer record.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

class kstring;

// Calendar seconds of a local date; a year of 1900 or later is that year, a smaller value an offset from
// 1900; month clamped to 1..12, day to 1..31, hour to 0..23, minute and second to 0..59 (a day past
// the month's end rolls over); daylight saving time decided by the system.
int64_t make_time(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

// Fields of t in local time.
int32_t time_year(int64_t t);
int32_t time_month(int64_t t);  // 1..12
int32_t time_day(int64_t t);    // day of the month

// out = "<year>_<mm>_<dd>" of t in local time (7 March 2010 gives 2010_03_07); K_OK, or the store's error.
kresult format_date_stamp(int64_t t, kstring* out);

// A timer: armed while period (seconds) is positive; its owner arms it with time = now + period.
struct deadline {
  int64_t time = 0;    // calendar seconds at which it expires
  int32_t period = 0;  // seconds
  // True when armed and the current time is later than time.
  bool IsExpired() const;
};
