// The time line's arithmetic.
#include "plugin/mmeditor/timeline/timeline_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace timeline {

namespace {

constexpr ticks kMax = std::numeric_limits<ticks>::max();
constexpr ticks kMin = std::numeric_limits<ticks>::min();
constexpr ticks kTenth = 100000;

// The sum or difference of two 64-bit times always fits in 128 bits, so it is computed there
// exactly and clamped only on narrowing. Adding 1 to the largest time gives the largest time, not
// a negative one.
ticks saturate(__int128 v) {
  if (v > kMax) return kMax;
  if (v < kMin) return kMin;
  return static_cast<ticks>(v);
}

bool named(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

}  // namespace

ticks sat_add(ticks a, ticks b) { return saturate(static_cast<__int128>(a) + b); }

ticks sat_sub(ticks a, ticks b) { return saturate(static_cast<__int128>(a) - b); }

span effective_span(ticks project_start, ticks project_end) {
  // Only a start after the end is replaced. Equal bounds pass through as an empty span, which the
  // other functions must handle.
  if (project_start > project_end) return span{};
  return span{project_start, project_end};
}

ticks project_length(span s) {
  const ticks l = sat_sub(s.end, s.start);
  return l < kSecond ? kSecond : l;
}

int32_t time_to_x(ticks t, ticks view_start, ticks view_end, int32_t width) {
  const __int128 visible = static_cast<__int128>(view_end) - view_start;
  if (visible < 1) return 0;
  // Multiplying before dividing keeps the precision: 2.5 s in a view of 0 to 10 s, 800 pixels
  // wide, gives 200. Division truncates toward zero, so a time less than a pixel left of the view
  // also lands on 0.
  const __int128 x = (static_cast<__int128>(t) - view_start) * width / visible;
  if (x > kFarPixel) return kFarPixel;
  if (x < -kFarPixel) return -kFarPixel;
  return static_cast<int32_t>(x);
}

ticks x_to_time(int32_t x, ticks view_start, ticks view_end, int32_t width) {
  if (width < 1) return 0;
  const __int128 visible = static_cast<__int128>(view_end) - view_start;
  // Columns outside the strip are not clamped; they extrapolate to times before or after the view.
  return saturate(view_start + visible * x / width);
}

view compute_view(span s, double zoom, ticks current) {
  view v;
  if (!(zoom <= 1.0)) zoom = 1.0;  // NaN as well
  // In 128 bits throughout: the widest span has 2^64 - 1 ticks.
  __int128 length = static_cast<__int128>(s.end) - s.start;
  // The minimum of 1 s also keeps the divisor length / 10 in the next step well above zero.
  if (length < kSecond) length = kSecond;
  const double lowest = 1.0 / static_cast<double>(length / 10);
  // Written as a negation like the upper limit, this also catches zero and negative zooms. At the
  // lowest zoom a span of 60 s shows 10 ticks.
  if (!(zoom >= lowest)) zoom = lowest;
  v.zoom = zoom;
  const double wanted = static_cast<double>(length) * zoom;
  const __int128 visible = wanted >= static_cast<double>(length) ? length : static_cast<__int128>(wanted);
  if (visible < 1 || visible >= length) {
    v.start = s.start;
    v.end = s.end;
    return v;
  }
  // For a span of 0 to 60 s at zoom 0.5 the view is 30 s long. Around 50 s it would be 35 to 65 s,
  // so it is moved to 30 to 60 s; around 5 s it becomes 0 to 30 s.
  const __int128 start = static_cast<__int128>(current) - visible / 2, end = start + visible;
  // A view that would leave the span is moved inside it.
  if (start < s.start) {
    v.start = s.start;
    v.end = saturate(static_cast<__int128>(s.start) + visible);
  } else if (end > static_cast<__int128>(s.start) + length) {
    v.end = s.end;
    v.start = saturate(static_cast<__int128>(s.end) - visible);
  } else {
    v.start = saturate(start);
    v.end = saturate(end);
  }
  return v;
}

int32_t slider_position(ticks t, span s, int32_t total, int32_t page) {
  const __int128 length = static_cast<__int128>(s.end) - s.start;
  const int32_t steps = total - page;
  if (length == 0 || steps < 1) return 0;
  // With total 1000, page 100 and a span of 0 to 60 s there are 900 steps, and 20 s gives position
  // 300.
  const __int128 p = static_cast<__int128>(steps) * (static_cast<__int128>(t) - s.start) / length;
  if (p < 0) return 0;
  if (p > steps) return steps;
  return static_cast<int32_t>(p);
}

ticks slider_time(int32_t position, span s, int32_t total, int32_t page) {
  const int32_t steps = total - page;
  if (steps < 1) return 0;
  return saturate((static_cast<__int128>(s.end) - s.start) * position / steps);
}

ticks previous_tenth(ticks t, span s) {
  // Half a tenth is taken off before cutting, so a time close behind a mark skips that mark: 1.23
  // s goes to 1.1 s, while 1.28 s goes to 1.2 s.
  const ticks p = sat_sub(t, kTenth / 2) / kTenth * kTenth;
  return p <= s.start ? s.start : p;
}

ticks next_tenth(ticks t, span s) {
  // The counterpart of previous_tenth: 1.24 s goes to 1.3 s, but 1.28 s, already close to that
  // mark, goes to 1.4 s.
  const ticks n = sat_add(t, kTenth + kTenth / 2) / kTenth * kTenth;
  return n >= s.end ? s.end : n;
}

double cut_to_thousandths(double v) {
  // NaN and infinities are returned as they are, because converting them to an integer below would
  // be undefined.
  if (!std::isfinite(v)) return v;
  double scaled = v * 1000.0;
  // A whole number of thousandths that the binary fraction misses by a hair (1.001 * 1000 is
  // 1000.9999999999999) counts as that number, or a nudge by a thousandth would be cut away.
  const double nearest = std::round(scaled);
  // The tolerance grows with the value, since the spacing of doubles does too; 1e-7 is its floor
  // for small values.
  const double hair = std::max(1e-7, std::fabs(scaled) * 8 * std::numeric_limits<double>::epsilon());
  if (std::fabs(scaled - nearest) <= hair) scaled = nearest;
  // Within 64 bits the cut is the integer part; beyond, a double has no fraction left to cut.
  if (std::fabs(scaled) < 9.2e18) return static_cast<double>(static_cast<int64_t>(scaled)) / 1000.0;
  return scaled / 1000.0;
}

double nudge_step(const char* variable, double minimum, double maximum, double amount, int32_t modifiers_held) {
  double step = 0;
  if (named(variable, "qx7_SourceCropLeft") || named(variable, "qx7_SourceCropTop") ||
      named(variable, "qx7_SourceCropRight") || named(variable, "qx7_SourceCropBottom"))
    step = amount;
  else if (named(variable, "qx7_OutputSizeX") || named(variable, "qx7_OutputSizeY"))
    step = amount / 1000.0;
  else
    step = (maximum - minimum) / 1000.0 * amount;
  // Each held modifier multiplies by ten: a range of 0 to 200 with amount 1 steps by 0.2, and with
  // two modifiers by 20.
  for (int32_t i = 0; i < modifiers_held; i++) step *= 10.0;
  return step;
}

}  // namespace timeline
