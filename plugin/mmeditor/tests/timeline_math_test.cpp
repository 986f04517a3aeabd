// The time line's arithmetic: the view and the zoom, times and pixels, the slider, the tenth steps, the
// cut to thousandths and the nudge steps; every one safe for the empty time line and for any 64-bit
// time.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "plugin/mmeditor/timeline/timeline_math.h"

namespace {

using namespace timeline;
constexpr ticks kMax = std::numeric_limits<ticks>::max();
constexpr ticks kMin = std::numeric_limits<ticks>::min();

TEST(TimelineMath, TheViewShowsTheSpanAtZoomOneAndAPartCentredOnTheTimeInsideIt) {
  const span ten{0, 10 * kSecond};
  struct view_case {
    const char* what;
    span s;
    double zoom;
    ticks current;
    ticks start, end;
    double zoom_after;
  } cases[] = {
      {"zoom 1.0 shows the span exactly", ten, 1.0, 3 * kSecond, 0, 10 * kSecond, 1.0},
      {"above 1.0 is 1.0", ten, 7.5, 0, 0, 10 * kSecond, 1.0},
      {"x4 at the start shows the first quarter", ten, 0.25, 0, 0, 2500000, 0.25},
      {"centred on the current time", ten, 0.25, 5 * kSecond, 3750000, 6250000, 0.25},
      {"clamped at the end", ten, 0.25, 9 * kSecond, 7500000, 10 * kSecond, 0.25},
      {"a span shorter than a second counts as one: the view reaches past its end", {0, 500000}, 0.8, 0, 0, 800000,
       0.8},
      {"the zoom stops at a tenth of a millionth of the span", ten, 1e-12, 5 * kSecond, 4999995, 5000005, 1e-6},
      {"the empty time line is 0 to 1 s", effective_span(kResetStart, kResetEnd), 1.0, 0, 0, kSecond, 1.0},
      {"a huge span near the top of the range", {kMax - 10 * kSecond, kMax}, 0.5, kMax, kMax - 5 * kSecond, kMax, 0.5},
      {"the widest span there is", {kMin, kMax}, 0.5, 0, kMin / 2, kMax / 2 + 1, 0.5},
      {"a current time far below the span", ten, 0.5, kMin, 0, 5 * kSecond, 0.5},
  };
  for (const view_case& c : cases) {
    SCOPED_TRACE(c.what);
    const view v = compute_view(c.s, c.zoom, c.current);
    EXPECT_EQ(v.start, c.start);
    EXPECT_EQ(v.end, c.end);
    EXPECT_DOUBLE_EQ(v.zoom, c.zoom_after);
  }
}

TEST(TimelineMath, TimesAndColumnsBothWaysStayInRangeForAnyTime) {
  // 10 s over 1000 pixels.
  EXPECT_EQ(time_to_x(5 * kSecond, 0, 10 * kSecond, 1000), 500);
  EXPECT_EQ(x_to_time(500, 0, 10 * kSecond, 1000), 5 * kSecond);
  EXPECT_EQ(time_to_x(-kSecond, 0, 10 * kSecond, 1000), -100);
  // An empty view and a strip of no width map everything to 0.
  EXPECT_EQ(time_to_x(5 * kSecond, 3, 3, 1000), 0);
  EXPECT_EQ(x_to_time(500, 0, 10 * kSecond, 0), 0);
  // Far times are held near the 32-bit range instead of wrapping into view.
  EXPECT_EQ(time_to_x(kMax, 0, 10 * kSecond, 1000), kFarPixel);
  EXPECT_EQ(time_to_x(kMin, 0, 10 * kSecond, 1000), -kFarPixel);
  EXPECT_EQ(time_to_x(kMax, kMin, kMax, 1000), 1000);
  EXPECT_EQ(x_to_time(1000, kMin, kMax, 1000), kMax);
  EXPECT_EQ(x_to_time(kFarPixel, 0, kMax, 1), kMax);
}

TEST(TimelineMath, TheSliderCoversTheSpanAndTheEmptyOne) {
  const span ten{0, 10 * kSecond};
  EXPECT_EQ(slider_position(5 * kSecond, ten, 10000, 625), 4687);
  EXPECT_EQ(slider_position(10 * kSecond, ten, 10000, 625), 9375);
  EXPECT_EQ(slider_position(kMax, ten, 10000, 625), 9375);
  EXPECT_EQ(slider_position(kMin, ten, 10000, 625), 0);
  EXPECT_EQ(slider_time(9375, ten, 10000, 625), 10 * kSecond);
  EXPECT_EQ(slider_time(100, ten, 10000, 10000), 0);  // no steps
  const span empty = effective_span(kResetStart, kResetEnd);
  EXPECT_EQ(slider_position(kSecond / 2, empty, 10000, 625), 4687);
  EXPECT_EQ(slider_position(3, span{7, 7}, 10000, 625), 0);  // a span of 0
  EXPECT_EQ(slider_time(9375, span{kMin, kMax}, 10000, 625), kMax);
  EXPECT_EQ(project_length(empty), kSecond);
  EXPECT_EQ(project_length(span{kMin, kMax}), kMax);
}

TEST(TimelineMath, TenthStepsGoToTheNeighbouringTenthsAndStopAtTheBounds) {
  const span s{0, 10 * kSecond};
  struct step {
    ticks from;
    ticks next;
    ticks previous;
  } steps[] = {
      {0, 100000, 0},            {50000, 200000, 0},          {149999, 200000, 0},
      {150000, 300000, 100000},  {9950000, 10 * kSecond, 9900000}, {10 * kSecond, 10 * kSecond, 9900000},
  };
  for (const step& c : steps) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(next_tenth(c.from, s), c.next);
    EXPECT_EQ(previous_tenth(c.from, s), c.previous);
  }
  // A span that starts later holds "previous" at its start; times far out saturate.
  EXPECT_EQ(previous_tenth(2 * kSecond + 140000, span{2 * kSecond + 100, 10 * kSecond}), 2 * kSecond + 100);
  EXPECT_EQ(next_tenth(kMax, span{0, kMax}), kMax / 100000 * 100000);
  EXPECT_EQ(previous_tenth(kMin, span{kMin, 0}), kMin / 100000 * 100000);
}

TEST(TimelineMath, ValuesAreCutToThousandthsTowardZeroIn64Bits) {
  const double cases[][2] = {{1.23456, 1.234}, {-1.23456, -1.234}, {0.0009, 0.0}, {-0.0009, 0.0},
                             // A whole number of thousandths the binary fraction misses is kept.
                             {1.0 + 0.001, 1.001}, {0.1 + 0.2, 0.3}, {-(0.1 + 0.2), -0.3},
                             // Beyond 32 bits the cut still only drops the fraction.
                             {5e6 + 0.1239, 5e6 + 0.123}, {-3e9 - 0.5557, -3e9 - 0.555}, {1e300, 1e300}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(cut_to_thousandths(c[0]), c[1]) << c[0];
}

TEST(TimelineMath, TheNudgeStepDependsOnTheVariableAndTheModifiersHeld) {
  struct nudge {
    const char* variable;
    double lo, hi, amount;
    int32_t held;
    double step;
  } cases[] = {
      {"qx7_SourceCropLeft", 0, 4096, 1, 0, 1},     {"qx7_SourceCropBottom", 0, 4096, 1, 2, 100},
      {"qx7_OutputSizeX", 0, 16, 1, 0, 0.001},      {"qx7_OutputSizeY", 0, 16, -1, 1, -0.01},
      {"qx7_OutputOpacity", 0, 1, 1, 0, 0.001},     {"viff_other", -50, 50, 2, 3, 200},
  };
  for (const nudge& c : cases) EXPECT_DOUBLE_EQ(nudge_step(c.variable, c.lo, c.hi, c.amount, c.held), c.step) << c.variable;
}

}  // namespace
