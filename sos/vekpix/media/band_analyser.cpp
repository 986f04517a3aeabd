// band_analyser: the analysis node that measures ten band levels per channel between two 10 ms steps of a peak overview.
#include "sos/vekpix/media/band_analyser.h"

#include <cstring>
#include <new>

band_analyser::band_analyser() = default;

band_analyser::~band_analyser() { delete[] state_; }

static int32_t clamp_channels(int32_t channels) {
  return channels < 1 ? 1 : channels > SAMPLE_FRAME_CHANNELS ? SAMPLE_FRAME_CHANNELS : channels;
}

int band_analyser::ChannelCount() {
  if (source != nullptr) {
    const int n = source->ChannelCount();
    if (n > 0) channels_ = clamp_channels(n);
  }
  return channels_;
}

int band_analyser::BlockLength() { return BAND_DELAY; }

void band_analyser::SetChannels(int32_t channels) { channels_ = clamp_channels(channels); }

void band_analyser::Rewind() {
  (void)ChannelCount();
  media_node::Rewind();
  if (state_ == nullptr) state_ = new (std::nothrow) channel_state[SAMPLE_FRAME_CHANNELS];
  for (int32_t i = 0; i < BAND_COUNT; ++i) {
    forward_[i] = (BAND_DELAY + (1 << i)) & BAND_RING_MASK;
    backward_[i] = (BAND_DELAY - (1 << i)) & BAND_RING_MASK;
  }
  if (state_ != nullptr) std::memset(static_cast<void*>(state_), 0, sizeof(channel_state) * SAMPLE_FRAME_CHANNELS);
  for (auto& channel : bands_)
    for (accumulator& a : channel) a = accumulator{};
  centre_ = BAND_DELAY;
  write_ = 2 * BAND_DELAY;
  // The pre-roll fills the look-ahead; what it gathered in the accumulators is dropped, the running
  // sums and differences stay.
  PullBlock();
  for (auto& channel : bands_)
    for (accumulator& a : channel) a = accumulator{};
}

int32_t* band_analyser::ProcessSampleFrame(int32_t* frame) {
  if (state_ == nullptr) return current_sample.value;
  for (int32_t c = 0; c < channels_; ++c) FeedChannel(c, state_[c].ring, frame != nullptr ? frame[c] : 0);
  AdvanceRing();
  return current_sample.value;
}

void band_analyser::FeedChannel(int32_t channel, int32_t* ring, int32_t sample) {
  ring[write_] = sample;
  const int32_t centre = ring[centre_];
  FilterLevels(channel, ring, centre);
  current_sample.value[channel] = centre;
}

void band_analyser::FilterLevels(int32_t channel, const int32_t* ring, int32_t x) {
  channel_state& st = state_[channel];
  accumulator* acc = bands_[channel];
  for (int32_t i = 0; i < BAND_COUNT; ++i) {
    const int32_t f = forward_[i], b = backward_[i];
    level_state& l = st.levels[i];
    const int32_t xs = x >> (i + 1);
    l.forward += static_cast<uint32_t>(ring[f] >> (i + 1)) - static_cast<uint32_t>(xs);
    l.backward += static_cast<uint32_t>(xs) - static_cast<uint32_t>(ring[b] >> (i + 1));
    const uint32_t diff = l.forward - l.backward;
    // |A - B| as a 32-bit register: the magnitude of the most negative value is itself.
    const int32_t d = static_cast<int32_t>(static_cast<int32_t>(diff) < 0 ? 0u - diff : diff);
    int32_t* h = st.history[i];
    h[f] = d;
    l.energy += static_cast<uint32_t>(d >> i) - static_cast<uint32_t>(h[b] >> i);
    acc[i].sum = static_cast<int32_t>(static_cast<uint32_t>(acc[i].sum) +
                                      static_cast<uint32_t>(static_cast<int32_t>(l.energy) >> 16));
    ++acc[i].count;
  }
}

void band_analyser::AdvanceRing() {
  write_ = (write_ + 1) & BAND_RING_MASK;
  centre_ = (centre_ + 1) & BAND_RING_MASK;
  for (int32_t i = 0; i < BAND_COUNT; ++i) {
    forward_[i] = (forward_[i] + 1) & BAND_RING_MASK;
    backward_[i] = (backward_[i] + 1) & BAND_RING_MASK;
  }
}

void band_analyser::AddToBand(int32_t channel, int32_t band, int32_t value) {
  if (channel < 0 || channel >= SAMPLE_FRAME_CHANNELS || band < 0 || band >= BAND_COUNT) return;
  accumulator& a = bands_[channel][band];
  // The sum is a 32-bit register: it wraps rather than overflowing into undefined behaviour.
  a.sum = static_cast<int32_t>(static_cast<uint32_t>(a.sum) + static_cast<uint32_t>(value));
  if (a.count < INT32_MAX) ++a.count;
}

int32_t band_analyser::BandLevels(uint8_t** out) {
  const int32_t channels = ChannelCount();
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t b = 0; b < BAND_COUNT; ++b) {
      accumulator& a = bands_[c][b];
      levels_[c * BAND_COUNT + b] = a.count >= 1 ? static_cast<uint8_t>((a.sum / a.count) >> 8) : 0;
      a = accumulator{};
    }
  if (out != nullptr) *out = levels_;
  return channels * BAND_COUNT;
}
