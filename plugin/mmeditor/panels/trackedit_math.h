// The track editor's and its time bars' arithmetic, apart from any gadget: the waveform's view and
// zoom, points of the waveform as times, channels and levels, the tenth-of-a-second steps and typed
// seconds of the time bar, the envelope rate, and musical time (part:bar:beat:tick). Every
// computation is safe for any 64-bit time: sums are taken in 128 bits and results saturate.
#pragma once
#include <cstdint>
#include <string>

using ticks = int64_t;

namespace trackedit {

constexpr ticks kSecond = 1000000;
constexpr ticks kTenth = 100000;
// Zoom steps: the wheel's base per notch of 120 in and out, and the buttons' four notches.
constexpr double kZoomInBase = 1.09;
constexpr double kZoomOutBase = 0.9174311926605504;

// a + b, saturating.
ticks saturating_add(ticks a, ticks b);
ticks saturating_sub(ticks a, ticks b);

// What the waveform shows of the content [start, end): zoom held to [1 / (L / 10), 1] (a view of at
// least 10 ticks; an item shorter than that is shown whole), L × zoom ticks centred on current and
// pushed inside the content.
struct view {
  double zoom = 1.0;
  ticks start = 0;
  ticks end = 0;
};
view update_view(ticks content_start, ticks content_end, double zoom, ticks current);

// The zoom that shows the selection [s, e) with a tenth more around it; 1 for an empty selection or
// content.
double zoom_for_selection(ticks s, ticks e, ticks content_start, ticks content_end);
// The zoom factor of a wheel turn of v: false for |v| < 120 (ignored).
bool wheel_factor(int32_t v, double* factor);

// The time at column x (gui coordinates) of a waveform at origin_x, width wide, showing [vs, ve):
// vs left of it (and for an empty width), ve at or right of its right edge.
ticks x_to_time(int32_t x, int32_t origin_x, int32_t width, ticks vs, ticks ve);
// The channel and level of row y of a waveform at origin_y, height high, with `channels` lanes of two
// half lanes each: the level is the distance from the lane's centre line, full at its edges. 0; 1 at
// or above the top (channel 0, level full), at or below the bottom (the last channel, level full),
// and for no channels or no height (outputs untouched).
int32_t y_to_channel_level(int32_t y, int32_t origin_y, int32_t height, int32_t channels, int32_t* channel,
                           uint8_t* level, uint8_t full);

// The envelope's keys per second from the choice's text: held to [0.1, 50]; 10 for no text.
double envelope_rate(const char* text);

// The time bar's steps: before the item's start they go to the start, after its end to the end;
// else from the time rounded to the nearest tenth, a tenth on or back.
ticks tenth_step(ticks current, ticks start, ticks end, bool forward);
// Typed seconds as ticks: "1" for no text; saturating.
ticks typed_seconds(const char* text);

// ---- musical time
struct metre {
  double beats_per_minute = 120;
  int32_t beats_per_bar = 4;
  int32_t bars_per_part = 4;
  int32_t ticks_per_beat = 3;
};
enum class unit { tick, beat, bar, part, none };
unit unit_named(const char* name);
// The unit's length in seconds.
double unit_seconds(const metre& m, unit u);
// Whole units in position (ticks since the mark), truncated toward zero to 32 bits.
int32_t unit_count(const metre& m, unit u, ticks position);
// "PP:BB:bb:TT": 1-based part, bar and beat, 0-based tick.
std::string position_text(const metre& m, ticks position);
// The position one unit on (or back) from the unit the position lies in.
ticks step_position(const metre& m, unit u, ticks position, bool forward);
// The tempo typed in the box: held to [1, 512]; 120 for no text.
double typed_tempo(const char* text);

}  // namespace trackedit
