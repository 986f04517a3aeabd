// A small audio fixture shared by the peak-document and waveform-view suites.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/media/wavio.h"

namespace showaudio_test {

// A stereo 16-bit WAV of one second at 48 kHz: square waves of period 200 frames at 16384 and 8192 (peak
// bytes 128 and 64). Answers the path.
inline std::string write_square(const std::string& path) {
  wavio w;
  EXPECT_EQ(w.Create(path.c_str(), 2, 48000, 16, 0, 0, 0), 0);
  int32_t f[16] = {};
  for (int i = 0; i < 48000; i++) {
    const int sign = (i / 100) % 2 ? -1 : 1;
    f[0] = sample_from_s16(static_cast<int16_t>(sign * 16384));
    f[1] = sample_from_s16(static_cast<int16_t>(sign * 8192));
    EXPECT_EQ(w.WriteSampleFrame(f), 0);
  }
  EXPECT_EQ(w.Close(), 0);
  return path;
}

}  // namespace showaudio_test
