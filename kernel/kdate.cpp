// Kernel dates through the support library's calendar time and localtime_r.
#include "kernel/kdate.h"

#include <cstdio>
#include <ctime>

#include "kernel/kstring.h"
#include "sos/vekpix/calendartime.h"
#include "sos/ktext/kresult.h"

// Turns local dates into calendar seconds and back, and tests timers against the current time. The
// field readers and the date stamp share one conversion helper.
int64_t make_time(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  return calendar_to_time(year, month, day, hour, minute, second);
}

static std::tm local_fields(int64_t t) {
  std::time_t tt = std::time_t(t);
  std::tm fields{};
  // A failed conversion leaves all fields zero, which reads as year 1900, month 1, day 0.
  if (!localtime_r(&tt, &fields)) fields = std::tm{};
  return fields;
}

int32_t time_year(int64_t t) { return local_fields(t).tm_year + 1900; }
int32_t time_month(int64_t t) { return local_fields(t).tm_mon + 1; }
int32_t time_day(int64_t t) { return local_fields(t).tm_mday; }

kresult format_date_stamp(int64_t t, kstring* out) {
  if (!out) return K_BADARG;
  std::tm f = local_fields(t);
  char text[48];
  std::snprintf(text, sizeof text, "%d_%02d_%02d", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday);
  return out->SetText(text);
}

// With time = 100 the timer is still running at 100 and expires at 101.
bool deadline::IsExpired() const { return period > 0 && int64_t(std::time(nullptr)) > time; }
