// sample_frame and fourcc: the audio sample record and the four-character code shared by every media module.
#pragma once
#include <cstdint>

// The most channels a sample frame carries.
constexpr int32_t SAMPLE_FRAME_CHANNELS = 16;
// Audio inside the system runs at this many sample frames per second.
constexpr int32_t MEDIA_SAMPLE_RATE = 48000;
// The lowest rate a file may declare, as the audio layer's writers and the AVI reader take: a rate
// below it is damage (a 40 KB file at 1 Hz claims eleven hours of sound).
constexpr int32_t MEDIA_MIN_SAMPLE_RATE = 400;

// Whether the sample loops of the media modules (reading, peaks, band filters) use the processor's AVX2
// instructions: on when the processor has them. Off, the plain loops give the same values; tests
// compare both ways.
bool media_vector_samples();
void set_media_vector_samples(bool on);

// One multi-channel sample frame, full scale: channel i at value[i].
struct sample_frame {
  int32_t value[SAMPLE_FRAME_CHANNELS];
};

// 8-bit unsigned v: v × 0x01010101 − 2^31 (0 → INT32_MIN, 255 → INT32_MAX).
inline int32_t sample_from_u8(uint8_t v) {
  return static_cast<int32_t>(static_cast<int64_t>(v) * 0x01010101LL - 2147483648LL);
}
// 16-bit signed s: its 16 bits in both halves.
inline int32_t sample_from_s16(int16_t s) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(s)) << 16) | static_cast<uint16_t>(s));
}
// 32-bit float x: clamped to −1..1, times 2^31 in single precision, truncated, saturating at INT32_MAX.
inline int32_t sample_from_float(float x) {
  if (!(x >= -1.0f)) x = x != x ? 0.0f : -1.0f;  // NaN reads as silence
  if (x > 1.0f) x = 1.0f;
  const float scaled = x * 2147483648.0f;
  if (scaled >= 2147483648.0f) return 2147483647;
  return static_cast<int32_t>(scaled);
}
// The high 16 bits (arithmetic shift, no rounding).
inline int16_t sample_to_s16(int32_t v) { return static_cast<int16_t>(v >> 16); }

// Microseconds of sample index n at 48,000 frames per second (truncating).
inline int64_t sample_index_to_us(int64_t n) { return n * 1000000 / MEDIA_SAMPLE_RATE; }

// Four ASCII characters, the first in the low byte ("mjpg" is 0x67706A6D).
using fourcc = uint32_t;

// The two codes compared as four characters ignoring ASCII case.
inline bool fourcc_equal(fourcc a, fourcc b) {
  for (int i = 0; i < 4; ++i) {
    uint8_t x = static_cast<uint8_t>(a >> (8 * i)), y = static_cast<uint8_t>(b >> (8 * i));
    if (x >= 'A' && x <= 'Z') x = static_cast<uint8_t>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<uint8_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}
// The code of a four-character literal, for tables.
constexpr fourcc make_fourcc(const char (&t)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) | static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}
