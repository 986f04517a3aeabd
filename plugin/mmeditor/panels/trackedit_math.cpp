// The track editor's arithmetic.
#include "plugin/mmeditor/panels/trackedit_math.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace trackedit {

namespace {

constexpr ticks kMax = std::numeric_limits<ticks>::max();
constexpr ticks kMin = std::numeric_limits<ticks>::min();

// Callers do their sums in 128 bits, where 64-bit inputs cannot wrap, and clamp only here on the
// way back to ticks.
ticks saturate(__int128 v) {
  if (v > kMax) return kMax;
  if (v < kMin) return kMin;
  return static_cast<ticks>(v);
}

// A double as ticks, truncated; saturating, and 0 for NaN.
ticks to_ticks(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return kMax;
  if (v <= -9.2e18) return kMin;
  return static_cast<ticks>(v);
}

// The limits are tested before the cast because converting a double outside the target's range is
// undefined.
int32_t to_int32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

ticks saturating_add(ticks a, ticks b) { return saturate(static_cast<__int128>(a) + b); }
ticks saturating_sub(ticks a, ticks b) { return saturate(static_cast<__int128>(a) - b); }

// Centres a window of zoom times the content length on current, then shifts it back inside the
// content without shortening it. Content 0 to 1000, zoom 0.5 and current 900 give m = 500 and a
// start of 650; the end would be 1150, so the view becomes 500 to 1000. The returned zoom is the
// held one, not the one asked for.
view update_view(ticks content_start, ticks content_end, double zoom, ticks current) {
  view v{zoom, content_start, content_end};
  if (!(v.zoom <= 1.0)) v.zoom = 1.0;  // NaN as well
  const __int128 length = static_cast<__int128>(content_end) - content_start;
  if (length < 1) return v;
  // The view is at least 10 ticks; content shorter than that is always shown whole.
  if (length < 10) {
    v.zoom = 1.0;
    return v;
  }
  const double lowest = 1.0 / static_cast<double>(length / 10);
  if (!(v.zoom >= lowest)) v.zoom = lowest;
  // The zoom is held before it becomes a count of ticks, so the product always fits.
  const double wanted = static_cast<double>(length) * v.zoom;
  const __int128 m = wanted >= static_cast<double>(length) ? length : static_cast<__int128>(wanted);
  // A window as long as the content keeps the whole range v was initialised with.
  if (m <= 0 || m >= length) return v;
  const __int128 start = static_cast<__int128>(current) - m / 2;
  if (start < content_start) {
    v.start = content_start;
    v.end = saturate(content_start + m);
  } else if (start + m > content_end) {
    v.start = saturate(content_end - m);
    v.end = content_end;
  } else {
    v.start = saturate(start);
    v.end = saturate(start + m);
  }
  return v;
}

// The factor 1.1 leaves a margin: selecting 200 to 300 of 0 to 1000 gives 0.11, a window of 110
// ticks. The result can exceed 1, which update_view holds.
double zoom_for_selection(ticks s, ticks e, ticks content_start, ticks content_end) {
  const __int128 length = static_cast<__int128>(content_end) - content_start;
  if (s >= e || length < 1) return 1.0;
  return static_cast<double>(static_cast<__int128>(e) - s) / static_cast<double>(length) * 1.1;
}

// Only whole steps of 120 count, so -240 squares kZoomOutBase and 179 is one step in. Below one
// step, factor is left unwritten.
bool wheel_factor(int32_t v, double* factor) {
  const int64_t magnitude = std::llabs(static_cast<int64_t>(v));
  if (magnitude < 120) return false;
  *factor = std::pow(v > 0 ? kZoomInBase : kZoomOutBase, static_cast<double>(magnitude / 120));
  return true;
}

ticks x_to_time(int32_t x, int32_t origin_x, int32_t width, ticks vs, ticks ve) {
  const int64_t d = static_cast<int64_t>(x) - origin_x;
  if (width <= 0 || d <= 0) return vs;
  if (d >= width) return ve;
  return saturate(vs + (static_cast<__int128>(ve) - vs) * d / width);
}

// Each channel's band is split into halves numbered k, and the level grows away from the band's
// middle in both. With height 100, 2 channels and full 255, y offsets 10 (k = 0) and 40 (k = 1)
// both give channel 0, level 153. A return of 1 means y lay outside, with the nearest edge
// reported, or that the sizes were unusable and nothing was written.
int32_t y_to_channel_level(int32_t y, int32_t origin_y, int32_t height, int32_t channels, int32_t* channel,
                           uint8_t* level, uint8_t full) {
  if (height <= 0 || channels <= 0) return 1;
  *channel = 0;
  *level = full;
  const int64_t a0 = static_cast<int64_t>(y) - origin_y;
  if (a0 <= 0) return 1;
  if (a0 >= height) {
    *channel = channels - 1;
    return 1;
  }
  const int64_t h = height, n = channels;
  int64_t a = a0;
  *channel = static_cast<int32_t>(a * n / h);
  const int64_t k = 2 * n * a / h;
  const int64_t top = k * h / (2 * n), bottom = (k + 1) * h / (2 * n);
  if (a < top) a = top;
  // The bounds are rounded down, so a can equal bottom: height 5 with one channel puts a = 2 in
  // the half 0 to 2.
  if (a > bottom - 1) a = bottom - 1;
  const int64_t span = bottom - top;
  int64_t l = span > 0 ? ((k & 1) ? a - top : bottom - a) * full / span : full;
  if (l < 0) l = 0;
  if (l > full) l = full;
  *level = static_cast<uint8_t>(l);
  return 0;
}

double envelope_rate(const char* text) {
  if (!text || !*text) return 10.0;
  const double r = std::atof(text);
  if (!(r >= 0.1)) return 0.1;
  return r > 50.0 ? 50.0 : r;
}

// Rounds to the nearest multiple of kTenth before stepping: 2.6 of them becomes 3, then 4 or 2.
// The step itself may pass start or end; the next call returns that bound.
ticks tenth_step(ticks current, ticks start, ticks end, bool forward) {
  if (current < start) return start;
  if (current > end) return end;
  const __int128 r = (static_cast<__int128>(current) + kTenth / 2) / kTenth * kTenth;
  return saturate(forward ? r + kTenth : r - kTenth);
}

ticks typed_seconds(const char* text) {
  while (text && (*text == ' ' || *text == '\t')) text++;
  const double s = text && *text ? std::atof(text) : 1.0;
  return to_ticks(s * 1e6);
}

// ---- musical time

unit unit_named(const char* name) {
  if (!name) return unit::none;
  if (std::strcmp(name, "tick") == 0) return unit::tick;
  if (std::strcmp(name, "beat") == 0) return unit::beat;
  if (std::strcmp(name, "bar") == 0) return unit::bar;
  if (std::strcmp(name, "part") == 0) return unit::part;
  return unit::none;
}

double unit_seconds(const metre& m, unit u) {
  const double b = 60.0 / m.beats_per_minute;
  switch (u) {
    case unit::tick: return b / m.ticks_per_beat;
    case unit::beat: return b;
    case unit::bar: return m.beats_per_bar * b;
    case unit::part: return static_cast<double>(m.bars_per_part) * m.beats_per_bar * b;
    case unit::none: break;
  }
  return 0;
}

// Whole units only, truncated toward zero; unit::none has length 0 and counts 0.
int32_t unit_count(const metre& m, unit u, ticks position) {
  const double length = unit_seconds(m, u);
  if (!(length > 0)) return 0;
  return to_int32(static_cast<double>(position) / 1e6 / length);
}

// Part, bar and beat count from 1, ticks from 0. At 120 beats per minute with 4 for each other
// field, 9.625 s is 77 ticks: "02:01:04:01". The integer divisions need nonzero ticks_per_beat and
// beats_per_bar.
std::string position_text(const metre& m, ticks position) {
  const int64_t k = m.ticks_per_beat, n = m.beats_per_bar, bars = m.bars_per_part;
  int64_t t = unit_count(m, unit::tick, position);
  const int64_t p = unit_count(m, unit::part, position);
  t -= k * n * bars * p;
  const int64_t bar = t / (k * n);
  t -= k * n * bar;
  const int64_t beat = t / k;
  char text[96];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld", static_cast<long long>(p + 1),
                static_cast<long long>(bar + 1), static_cast<long long>(beat + 1), static_cast<long long>(t - beat * k));
  return text;
}

// Steps from the truncated count, so with 0.5 s beats 0.7 s goes forward to 1.0 and back to 0.
ticks step_position(const metre& m, unit u, ticks position, bool forward) {
  const double length = unit_seconds(m, u);
  const double n = unit_count(m, u, position);
  return to_ticks(length * (forward ? n + 1 : n - 1) * 1e6);
}

double typed_tempo(const char* text) {
  if (!text || !*text) return 120.0;
  const double v = std::atof(text);
  if (!(v >= 1.0)) return 1.0;
  return v > 512.0 ? 512.0 : v;
}

}  // namespace trackedit
