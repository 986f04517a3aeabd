// band_analyser: the analysis node that measures ten band levels per channel between two 10 ms steps of a peak overview.
#include "sos/vekpix/media/band_analyser.h"

#include <immintrin.h>

#include <cstring>
#include <new>

namespace {

// The look-ahead's block: frames filtered at once, and the history before them that the widest level
// reaches (its backward window ends 1,024 frames before the frame fed; its differences 1,024 back).
constexpr int32_t kBlock = 4096;
constexpr int32_t kHistory = 1024;

}  // namespace

struct band_analyser::block_state {
  // x[c][kHistory + j]: the sample of channel c fed at the block's frame j (earlier ones before it).
  int32_t x[SAMPLE_FRAME_CHANNELS][kHistory + kBlock];
  // d[c][i][kHistory + j]: level i's difference |A - B| at frame j.
  int32_t d[SAMPLE_FRAME_CHANNELS][BAND_COUNT][kHistory + kBlock];
  // The value each frame of the block adds to a band's accumulator (E >> 16).
  int32_t added[SAMPLE_FRAME_CHANNELS][BAND_COUNT][kBlock];
  // The frames handed out by NextSampleFrames, interleaved.
  int32_t out[kBlock * SAMPLE_FRAME_CHANNELS];
  // A - B and E after the block's last frame.
  uint32_t diff[SAMPLE_FRAME_CHANNELS][BAND_COUNT];
  uint32_t energy[SAMPLE_FRAME_CHANNELS][BAND_COUNT];
  int32_t served = 0;   // frames of the block handed out
  int32_t flushed = 0;  // frames of the block added to the accumulators
};

band_analyser::band_analyser() = default;

band_analyser::~band_analyser() {
  delete[] state_;
  delete block_;
}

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
  if (look_ahead_) {
    if (block_ == nullptr) block_ = new (std::nothrow) block_state;
    if (block_ != nullptr) {
      BlockRewind();
      return;
    }
  } else {
    delete block_;
    block_ = nullptr;
  }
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
  if (block_ != nullptr) FlushBlock();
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

// ---- look-ahead ----------------------------------------------------------------------------------
//
// Per level i (n = 2^i), with the centre c = the frame fed 512 frames earlier:
//   A - B moves by (x[c + n] >> (i + 1)) - 2 (x[c] >> (i + 1)) + (x[c - n] >> (i + 1)) each frame,
//   d = |A - B|, and E moves by (d >> i) - (d of 2n frames earlier >> i);
// every sum wraps in 32 bits, so running them along a block of frames gives the same values as
// running them frame by frame through the rings.

namespace {

void filter_lane_plain(const int32_t* x, int32_t* d, int32_t* added, int32_t level, uint32_t* diff, uint32_t* energy) {
  const int32_t n = 1 << level, shift = level + 1;
  uint32_t ab = *diff, e = *energy;
  for (int32_t j = 0; j < kBlock; ++j) {
    const int32_t* c = x + j - BAND_DELAY;
    ab += static_cast<uint32_t>(c[n] >> shift) - 2u * static_cast<uint32_t>(c[0] >> shift) +
          static_cast<uint32_t>(c[-n] >> shift);
    const int32_t v = static_cast<int32_t>(static_cast<int32_t>(ab) < 0 ? 0u - ab : ab);
    d[j] = v;
    e += static_cast<uint32_t>(v >> level) - static_cast<uint32_t>(d[j - 2 * n] >> level);
    added[j] = static_cast<int32_t>(e) >> 16;
  }
  *diff = ab;
  *energy = e;
}

bool processor_has_avx2_for_bands() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Running sums of eight lanes, each plus the previous lanes.
__attribute__((target("avx2"))) inline __m256i prefix8(__m256i v) {
  v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
  v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
  const __m256i low_total = _mm256_shuffle_epi32(_mm256_permute2x128_si256(v, v, 0x08), 0xFF);
  return _mm256_add_epi32(v, low_total);
}

__attribute__((target("avx2"))) void filter_lane_avx2(const int32_t* x, int32_t* d, int32_t* added, int32_t level,
                                                      uint32_t* diff, uint32_t* energy) {
  const int32_t n = 1 << level;
  const __m128i shift_ab = _mm_cvtsi32_si128(level + 1), shift_e = _mm_cvtsi32_si128(level);
  const __m256i last = _mm256_set1_epi32(7);
  __m256i ab = _mm256_set1_epi32(static_cast<int32_t>(*diff));
  __m256i e = _mm256_set1_epi32(static_cast<int32_t>(*energy));
  for (int32_t j = 0; j < kBlock; j += 8) {
    const int32_t* c = x + j - BAND_DELAY;
    const __m256i fwd = _mm256_sra_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + n)), shift_ab);
    const __m256i mid = _mm256_sra_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)), shift_ab);
    const __m256i bwd = _mm256_sra_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c - n)), shift_ab);
    const __m256i step = _mm256_sub_epi32(_mm256_add_epi32(fwd, bwd), _mm256_add_epi32(mid, mid));
    const __m256i sums = _mm256_add_epi32(prefix8(step), ab);
    ab = _mm256_permutevar8x32_epi32(sums, last);
    const __m256i v = _mm256_abs_epi32(sums);  // the most negative value stays itself, as in 32 bits
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + j), v);
    // Stored first: for the finest levels the value 2n frames back lies in these eight.
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + j - 2 * n));
    const __m256i estep = _mm256_sub_epi32(_mm256_sra_epi32(v, shift_e), _mm256_sra_epi32(old, shift_e));
    const __m256i energies = _mm256_add_epi32(prefix8(estep), e);
    e = _mm256_permutevar8x32_epi32(energies, last);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(added + j), _mm256_srai_epi32(energies, 16));
  }
  *diff = static_cast<uint32_t>(_mm256_cvtsi256_si32(ab));
  *energy = static_cast<uint32_t>(_mm256_cvtsi256_si32(e));
}

// The wrapping sum of n values.
uint32_t sum_plain(const int32_t* v, int32_t n) {
  uint32_t sum = 0;
  for (int32_t j = 0; j < n; ++j) sum += static_cast<uint32_t>(v[j]);
  return sum;
}

__attribute__((target("avx2"))) uint32_t sum_avx2(const int32_t* v, int32_t n) {
  __m256i acc = _mm256_setzero_si256();
  int32_t j = 0;
  for (; j + 8 <= n; j += 8) acc = _mm256_add_epi32(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + j)));
  alignas(32) uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
  uint32_t sum = 0;
  for (uint32_t l : lanes) sum += l;
  return sum + sum_plain(v + j, n - j);
}

}  // namespace

void band_analyser::BlockRewind() {
  std::memset(static_cast<void*>(block_), 0, sizeof(block_state));
  // The first block holds the pre-roll: its first 512 frames count for nothing.
  FilterBlock();
  block_->served = block_->flushed = BAND_DELAY;
  for (auto& channel : bands_)
    for (accumulator& a : channel) a = accumulator{};
}

void band_analyser::FilterBlock() {
  block_state& b = *block_;
  // A frame the source does not give counts as silence.
  for (int32_t j = 0; j < kBlock; ++j) {
    const int32_t* f = source != nullptr ? source->NextSampleFrame() : nullptr;
    for (int32_t c = 0; c < channels_; ++c) b.x[c][kHistory + j] = f != nullptr ? f[c] : 0;
  }
  const bool wide = processor_has_avx2_for_bands();
  for (int32_t c = 0; c < channels_; ++c)
    for (int32_t i = 0; i < BAND_COUNT; ++i) {
      int32_t* d = b.d[c][i] + kHistory;
      if (wide)
        filter_lane_avx2(b.x[c] + kHistory, d, b.added[c][i], i, &b.diff[c][i], &b.energy[c][i]);
      else
        filter_lane_plain(b.x[c] + kHistory, d, b.added[c][i], i, &b.diff[c][i], &b.energy[c][i]);
    }
}

void band_analyser::FlushBlock() {
  block_state& b = *block_;
  const int32_t from = b.flushed, to = b.served;
  if (to <= from) return;
  for (int32_t c = 0; c < channels_; ++c)
    for (int32_t i = 0; i < BAND_COUNT; ++i) {
      const int32_t* added = b.added[c][i] + from;
      const uint32_t sum = processor_has_avx2_for_bands() ? sum_avx2(added, to - from) : sum_plain(added, to - from);
      accumulator& a = bands_[c][i];
      a.sum = static_cast<int32_t>(static_cast<uint32_t>(a.sum) + sum);
      a.count = static_cast<int32_t>(static_cast<uint32_t>(a.count) + static_cast<uint32_t>(to - from));
    }
  b.flushed = to;
}

void band_analyser::NextBlock() {
  block_state& b = *block_;
  FlushBlock();
  // The history for the next block: the last frames of this one.
  for (int32_t c = 0; c < channels_; ++c) {
    std::memmove(b.x[c], b.x[c] + kBlock, sizeof(int32_t) * kHistory);
    for (int32_t i = 0; i < BAND_COUNT; ++i) std::memmove(b.d[c][i], b.d[c][i] + kBlock, sizeof(int32_t) * kHistory);
  }
  FilterBlock();
  b.served = b.flushed = 0;
}

const int32_t* band_analyser::NextSampleFrames(int32_t count, int32_t* got) {
  if (got != nullptr) *got = 0;
  if (count < 1 || got == nullptr) return nullptr;
  if (block_ == nullptr) {
    int32_t* f = NextSampleFrame();
    if (f == nullptr) return nullptr;
    *got = 1;
    return f;
  }
  block_state& b = *block_;
  if (b.served == kBlock) NextBlock();
  const int32_t n = count < kBlock - b.served ? count : kBlock - b.served;
  const int32_t channels = channels_;
  int32_t* out = b.out;
  for (int32_t c = 0; c < channels; ++c) {
    const int32_t* x = b.x[c] + kHistory + b.served - BAND_DELAY;
    for (int32_t j = 0; j < n; ++j) out[j * channels + c] = x[j];
  }
  b.served += n;
  *got = n;
  return out;
}

int32_t* band_analyser::NextSampleFrame() {
  if (block_ == nullptr) return media_node::NextSampleFrame();
  block_state& b = *block_;
  if (b.served == kBlock) NextBlock();
  const int32_t j = b.served++;
  for (int32_t c = 0; c < channels_; ++c) current_sample.value[c] = b.x[c][kHistory + j - BAND_DELAY];
  return current_sample.value;
}
