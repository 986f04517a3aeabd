// The track editor's arithmetic: the waveform's view and zoom, points as times, channels and levels,
// the time bar's steps and typed seconds, the envelope rate, and musical time.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "plugin/mmeditor/panels/trackedit_math.h"

namespace {

using namespace trackedit;

TEST(TrackEditView, ZoomLimitsCentringAndPushes) {
  struct row {
    ticks start, end;
    double zoom;
    ticks current;
    double want_zoom;
    ticks want_start, want_end;
  } rows[] = {
      // At zoom 1 (and above, and NaN) the whole content.
      {0, 10 * kSecond, 1.0, 5 * kSecond, 1.0, 0, 10 * kSecond},
      {0, 10 * kSecond, 3.0, 5 * kSecond, 1.0, 0, 10 * kSecond},
      {0, 10 * kSecond, NAN, 5 * kSecond, 1.0, 0, 10 * kSecond},
      // 1,000 ticks: the zoom is raised to 0.01, a view of 10 ticks.
      {0, 1000, 1e-9, 500, 0.01, 495, 505},
      // Shorter than 10 ticks: always whole.
      {7, 16, 0.2, 8, 1.0, 7, 16},
      // 1 s of 10 s with a tenth more, centred on 5.5 s; near the start pushed right, near the end left.
      {0, 10 * kSecond, 0.11, 5500000, 0.11, 4950000, 6050000},
      {0, 10 * kSecond, 0.11, 200000, 0.11, 0, 1100000},
      {0, 10 * kSecond, 0.11, 9900000, 0.11, 8900000, 10 * kSecond},
      // Huge times do not overflow.
      {LLONG_MIN / 2, LLONG_MAX / 2, 0.5, LLONG_MAX, 0.5, LLONG_MAX / 2 - (LLONG_MAX / 2 - LLONG_MIN / 2) / 2 - 1,
       LLONG_MAX / 2},
  };
  for (const row& r : rows) {
    const view v = update_view(r.start, r.end, r.zoom, r.current);
    EXPECT_NEAR(v.zoom, r.want_zoom, 1e-12) << r.start << " " << r.end << " " << r.zoom;
    EXPECT_NEAR(static_cast<double>(v.start), static_cast<double>(r.want_start), std::fabs(r.want_start) * 1e-12 + 1);
    EXPECT_NEAR(static_cast<double>(v.end), static_cast<double>(r.want_end), std::fabs(r.want_end) * 1e-12 + 1);
    EXPECT_LE(r.start, v.start);
    EXPECT_LT(v.start, v.end);
    EXPECT_LE(v.end, r.end);
  }
  EXPECT_NEAR(zoom_for_selection(4500000, 5500000, 0, 10 * kSecond), 0.11, 1e-12);
  EXPECT_EQ(zoom_for_selection(5, 5, 0, 10), 1.0);
}

TEST(TrackEditView, WheelSteps) {
  double f = 0;
  EXPECT_FALSE(wheel_factor(119, &f));
  EXPECT_FALSE(wheel_factor(-119, &f));
  EXPECT_FALSE(wheel_factor(0, &f));
  ASSERT_TRUE(wheel_factor(240, &f));
  EXPECT_DOUBLE_EQ(f, 1.09 * 1.09);
  ASSERT_TRUE(wheel_factor(-359, &f));  // 359 / 120 = 2 notches
  EXPECT_DOUBLE_EQ(f, kZoomOutBase * kZoomOutBase);
  ASSERT_TRUE(wheel_factor(INT_MIN, &f));
  EXPECT_GE(f, 0.0);
}

TEST(TrackEditView, PointsAsTimesChannelsAndLevels) {
  // A waveform at x 100, 200 wide, showing 1 s to 3 s.
  struct xrow {
    int32_t x;
    ticks want;
  } xs[] = {{50, kSecond}, {100, kSecond}, {101, kSecond + 10000}, {200, 2 * kSecond}, {299, 2990000},
            {300, 3 * kSecond}, {5000, 3 * kSecond}};
  for (const xrow& r : xs) EXPECT_EQ(x_to_time(r.x, 100, 200, kSecond, 3 * kSecond), r.want) << r.x;
  EXPECT_EQ(x_to_time(150, 100, 0, kSecond, 3 * kSecond), kSecond);

  // Two channels in 100 rows at y 10: lanes 10..59 and 60..109, each centred; the level is the
  // distance from the centre line, full at the edges.
  struct yrow {
    int32_t y;
    kresult result;
    int32_t channel;
    uint8_t level;
  } ys[] = {{5, K_FAIL, 0, 255},   {10, K_FAIL, 0, 255}, {11, K_OK, 0, 244},  {35, K_OK, 0, 0},   {34, K_OK, 0, 10},
            {59, K_OK, 0, 244},  {60, K_OK, 1, 255}, {85, K_OK, 1, 0},    {109, K_OK, 1, 244}, {110, K_FAIL, 1, 255},
            {2000, K_FAIL, 1, 255}};
  for (const yrow& r : ys) {
    int32_t channel = -1;
    uint8_t level = 7;
    EXPECT_EQ(y_to_channel_level(r.y, 10, 100, 2, &channel, &level, 255), r.result) << r.y;
    EXPECT_EQ(channel, r.channel) << r.y;
    EXPECT_EQ(level, r.level) << r.y;
  }
  // No channels (or no height): K_FAIL, the outputs untouched.
  int32_t channel = -1;
  uint8_t level = 7;
  EXPECT_EQ(y_to_channel_level(50, 10, 100, 0, &channel, &level, 255), K_FAIL);
  EXPECT_EQ(y_to_channel_level(50, 10, 0, 2, &channel, &level, 255), K_FAIL);
  EXPECT_EQ(channel, -1);
  EXPECT_EQ(level, 7);
}

TEST(TrackEditView, EnvelopeRateLimits) {
  EXPECT_DOUBLE_EQ(envelope_rate("0.05"), 0.1);
  EXPECT_DOUBLE_EQ(envelope_rate("100"), 50);
  EXPECT_DOUBLE_EQ(envelope_rate(""), 10);
  EXPECT_DOUBLE_EQ(envelope_rate(nullptr), 10);
  EXPECT_DOUBLE_EQ(envelope_rate("30"), 30);
  EXPECT_DOUBLE_EQ(envelope_rate("nonsense"), 0.1);
}

TEST(TrackTimeBar, TenthStepsAndTypedSeconds) {
  const ticks s = kSecond, e = 5 * kSecond;
  struct row {
    ticks current;
    bool forward;
    ticks want;
  } rows[] = {{1260000, true, 1400000},  {1260000, false, 1200000}, {1250000, true, 1400000},
              {1249999, false, 1100000}, {0, true, s},              {0, false, s},
              {9 * kSecond, true, e},    {9 * kSecond, false, e},   {LLONG_MAX, true, e}};
  for (const row& r : rows) EXPECT_EQ(tenth_step(r.current, s, e, r.forward), r.want) << r.current << " " << r.forward;
  EXPECT_EQ(tenth_step(LLONG_MAX, LLONG_MIN, LLONG_MAX, true), LLONG_MAX);
  EXPECT_EQ(typed_seconds(nullptr), kSecond);
  EXPECT_EQ(typed_seconds(""), kSecond);
  EXPECT_EQ(typed_seconds("2.5"), 2500000);
  EXPECT_EQ(typed_seconds(" -1"), -kSecond);
  EXPECT_EQ(typed_seconds("1e300"), LLONG_MAX);
}

TEST(MusicalTime, PositionTextsAndSteps) {
  const metre m;  // 120 bpm, 4 beats a bar, 4 bars a part, 3 ticks a beat
  EXPECT_EQ(unit_count(m, unit::tick, 2600000), 15);
  EXPECT_EQ(unit_count(m, unit::part, 2600000), 0);
  EXPECT_EQ(position_text(m, 2600000), "01:02:02:00");
  EXPECT_EQ(position_text(m, 1), "01:01:01:00");
  EXPECT_EQ(position_text(m, 8 * kSecond + 1), "02:01:01:00");
  EXPECT_EQ(position_text(m, 8 * kSecond - 1), "01:04:04:02");
  // Forward by a beat at 0.7 s goes to 1.0 s, back to 0 (the bar then adds its microsecond).
  EXPECT_EQ(step_position(m, unit::beat, 700000, true), kSecond);
  EXPECT_EQ(step_position(m, unit::beat, 700000, false), 0);
  EXPECT_EQ(step_position(m, unit::bar, 700000, true), 2 * kSecond);
  EXPECT_EQ(unit_named("beat"), unit::beat);
  EXPECT_EQ(unit_named("fortnight"), unit::none);
  // Huge positions saturate instead of overflowing.
  EXPECT_FALSE(position_text(m, LLONG_MAX).empty());
  step_position(m, unit::tick, LLONG_MAX, true);
  // The typed tempo.
  EXPECT_DOUBLE_EQ(typed_tempo("0.5"), 1);
  EXPECT_DOUBLE_EQ(typed_tempo("1000"), 512);
  EXPECT_DOUBLE_EQ(typed_tempo(""), 120);
  EXPECT_DOUBLE_EQ(typed_tempo("90"), 90);
}

}  // namespace
