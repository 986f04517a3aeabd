// band_analyser: the analysis node that collects ten band levels per channel between two 10 ms steps of a peak overview.
#include "sos/vekpix/media/band_analyser.h"

int band_analyser::ChannelCount() { return source != nullptr ? source->ChannelCount() : channels_; }

void band_analyser::SetChannels(int32_t channels) {
  channels_ = channels < 1 ? 1 : channels > SAMPLE_FRAME_CHANNELS ? SAMPLE_FRAME_CHANNELS : channels;
}

void band_analyser::AddToBand(int32_t channel, int32_t band, int32_t value) {
  if (channel < 0 || channel >= SAMPLE_FRAME_CHANNELS || band < 0 || band >= BAND_COUNT) return;
  accumulator& a = bands_[channel][band];
  // The sum is a 32-bit register: it wraps rather than overflowing into undefined behaviour.
  a.sum = static_cast<int32_t>(static_cast<uint32_t>(a.sum) + static_cast<uint32_t>(value));
  if (a.count < INT32_MAX) ++a.count;
}

int32_t band_analyser::BandLevels(uint8_t** out) {
  int32_t channels = ChannelCount();
  if (channels < 1) channels = 1;
  if (channels > SAMPLE_FRAME_CHANNELS) channels = SAMPLE_FRAME_CHANNELS;
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t b = 0; b < BAND_COUNT; ++b) {
      accumulator& a = bands_[c][b];
      levels_[c * BAND_COUNT + b] = a.count >= 1 ? static_cast<uint8_t>((a.sum / a.count) >> 8) : 0;
      a = accumulator{};
    }
  if (out != nullptr) *out = levels_;
  return channels * BAND_COUNT;
}
