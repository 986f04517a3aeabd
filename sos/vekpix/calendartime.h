// Calendar time of the support library: local dates to seconds, the standard time text, and a span of
// microseconds in its parts and as a time code.
#pragma once
#include <cstddef>
#include <cstdint>

// Calendar seconds of a local date and time, daylight saving time decided by the system. A year of 1900
// or later is taken as that year, a smaller value as an offset from 1900; month is clamped to 1..12,
// day to 1..31, hour to 0..23, minute and second to 0..59. A day past the month's end rolls over.
int64_t calendar_to_time(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

// The 24-character English text of the local time ("Wed Dec  1 23:00:59 2010") and a line feed, in a
// buffer of the calling thread that its next call overwrites.
const char* time_text(int64_t time);

// A calendar time turned into its local fields and back through calendar_to_time; the current time
// when the time cannot be turned into fields.
int64_t normalised_local_time(int64_t time);

// Splits a time in microseconds into the parts asked for (each output may be null), from weeks down to
// milliseconds, each part taking its whole units off the rest; the rest goes to the microseconds.
void split_time_microseconds(int64_t time, int64_t* microseconds, int64_t* milliseconds, int64_t* seconds,
                             int64_t* minutes, int64_t* hours, int64_t* days, int64_t* weeks);

// The time code of a span of microseconds: "%01d:%02d:%02d:%03d" of hours, minutes, seconds and
// milliseconds, the hours with every digit they have (not split into days, so they run past 23, and
// never cut to a width), each part truncated toward zero (a negative time gives negative parts); the
// microseconds are dropped. The text's length, written into out (always terminated when size > 0).
size_t format_time_code(int64_t time, char* out, size_t size);
