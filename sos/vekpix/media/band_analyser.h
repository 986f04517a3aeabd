// band_analyser: the analysis node that collects ten band levels per channel between two 10 ms steps of a peak overview.
#pragma once
#include <cstdint>

#include "sos/vekpix/media/media_node.h"
#include "sos/vekpix/media/sample_frame.h"

// Bands per channel: 2 groups of 5 accumulators.
constexpr int32_t BAND_GROUPS = 2;
constexpr int32_t BAND_PER_GROUP = 5;
constexpr int32_t BAND_COUNT = BAND_GROUPS * BAND_PER_GROUP;

// The filters that feed the accumulators belong to the audio views; they add each filtered value with
// AddToBand. BandLevels turns what was gathered since the last call into one byte per band and starts
// the next step.
class band_analyser : public media_node {
 public:
  band_analyser() = default;
  ~band_analyser() override = default;

  // The source's channel count when there is a source, else the count given to SetChannels.
  int ChannelCount() override;
  // 1..16; other counts are clamped.
  void SetChannels(int32_t channels);
  // Adds one value to a band (0..9: group × 5 + band) of a channel; values outside are ignored.
  void AddToBand(int32_t channel, int32_t band, int32_t value);
  // For each channel and band: (sum / count) >> 8, low 8 bits, or 0 without values; every accumulator is
  // reset. out receives the channels × 10 bytes; the result is their number.
  int32_t BandLevels(uint8_t** out);

 private:
  struct accumulator {
    int32_t sum = 0;
    int32_t count = 0;
  };
  int32_t channels_ = 1;
  accumulator bands_[SAMPLE_FRAME_CHANNELS][BAND_COUNT];
  uint8_t levels_[SAMPLE_FRAME_CHANNELS * BAND_COUNT] = {};
};
