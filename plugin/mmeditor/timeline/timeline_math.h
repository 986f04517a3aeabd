// The time line's arithmetic, apart from any gadget: times and pixels both ways, the visible range and
// the zoom, the position slider, the tenth-of-a-second steps, and the cut of entered values to
// thousandths. Every computation is safe for any 64-bit time: sums saturate, products are taken in 128
// bits, and a time line without strips counts as the empty one, 0 to 1 s.
#pragma once
#include <cstdint>

using ticks = int64_t;

namespace timeline {

constexpr ticks kSecond = 1000000;
// The span a layout starts from before any strip widens it; while it stands no strip is placed.
constexpr ticks kResetStart = 4611686014132420609LL;    // 0x3FFFFFFF00000001
constexpr ticks kResetEnd = -4611686024869838847LL;     // -0x400000017FFFFFFF
// Pixel coordinates of times far outside the view are held here, so that widths and sums of them stay
// inside 32 bits.
constexpr int32_t kFarPixel = 1 << 29;

ticks sat_add(ticks a, ticks b);
ticks sat_sub(ticks a, ticks b);

// The project span as the computations see it: the placed strips' span, or 0 to 1 s while no strip
// is placed (the reset values, or any start after its end).
struct span {
  ticks start = 0;
  ticks end = kSecond;
};
span effective_span(ticks project_start, ticks project_end);
// end - start, or 1 s when that is shorter.
ticks project_length(span s);

// The x of a time in a strip `width` pixels wide showing [view_start, view_end): 0 for an empty view;
// held within ±kFarPixel.
int32_t time_to_x(ticks t, ticks view_start, ticks view_end, int32_t width);
// The time at column x: 0 when the width is below 1.
ticks x_to_time(int32_t x, ticks view_start, ticks view_end, int32_t width);

// The visible range: the zoom factor held to [1 / (L / 10), 1], a view of L × zoom centred on the
// current time and moved inside the span; the whole span at zoom 1.
struct view {
  double zoom = 1.0;
  ticks start = 0;
  ticks end = kSecond;
};
view compute_view(span s, double zoom, ticks current);

// The slider's position for a time (total - page steps over the span), and the time of a position.
int32_t slider_position(ticks t, span s, int32_t total, int32_t page);
ticks slider_time(int32_t position, span s, int32_t total, int32_t page);

// The previous and the next tenth of a second, held to the span's bounds.
ticks previous_tenth(ticks t, span s);
ticks next_tenth(ticks t, span s);

// A value cut to thousandths toward zero (1.23456 → 1.234, -1.23456 → -1.234), in 64 bits.
double cut_to_thousandths(double v);

// The step of a variable nudge by `amount`: the amount itself for the crop variables, a thousandth of
// it for the output size, else a thousandth of the range per unit; times 10 for each modifier held.
double nudge_step(const char* variable, double minimum, double maximum, double amount, int32_t modifiers_held);

}  // namespace timeline
