// band_analyser: the analysis node that measures ten band levels per channel between two 10 ms steps of a peak overview.
#include "sos/vekpix/media/band_analyser.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "sos/vekpix/media/wavio.h"

namespace {

// The look-ahead's block: eight lanes of 2,048 frames each, filtered side by side.
constexpr int32_t kLanes = 8;
constexpr int32_t kLane = 2048;
constexpr int32_t kBlock = kLanes * kLane;
// Frames before a lane that its filters read: the widest level starts 2 × 512 frames early to fill its
// energy window, and its first sums reach 2 × 512 frames further back behind the 512-frame delay.
constexpr int32_t kHistory = 2048;
constexpr int32_t kRows = kHistory + kLane;

}  // namespace

struct band_analyser::block_state {
  explicit block_state(int32_t channels)
      : channels(channels),
        x(static_cast<size_t>(channels) * (kHistory + kBlock)),
        lanes(static_cast<size_t>(kRows) * kLanes),
        running(static_cast<size_t>(channels) * BAND_COUNT * kLane * kLanes),
        before(static_cast<size_t>(channels) * BAND_COUNT * kLanes),
        ring(static_cast<size_t>(2 * 512) * kLanes),
        out(static_cast<size_t>(kBlock) * channels) {}
  int32_t channels;
  // x[c × (kHistory + kBlock) + kHistory + j]: the sample of channel c fed at the block's frame j
  // (earlier ones before it).
  std::vector<int32_t> x;
  // One channel's frames by lane: row r, lane k holds the frame k × kLane + r - kHistory.
  std::vector<int32_t> lanes;
  // running[((c × 10 + i) × kLane + r) × 8 + k]: the band values of level i that lane k added up to its
  // row r (wrapping), and before[(c × 10 + i) × 8 + k] what the lanes before lane k added in all.
  std::vector<uint32_t> running;
  std::vector<uint32_t> before;
  // The energy window's values of one level, by lane.
  std::vector<int32_t> ring;
  // The frames handed out by NextSampleFrames, interleaved.
  std::vector<int32_t> out;
  int32_t served = 0;   // frames of the block handed out
  int32_t flushed = 0;  // frames of the block added to the accumulators

  int32_t* Channel(int32_t c) { return x.data() + static_cast<size_t>(c) * (kHistory + kBlock); }
  uint32_t* Running(int32_t c, int32_t i) { return running.data() + static_cast<size_t>(c * BAND_COUNT + i) * kLane * kLanes; }
  uint32_t* Before(int32_t c, int32_t i) { return before.data() + static_cast<size_t>(c * BAND_COUNT + i) * kLanes; }
  // What channel c's level i added over the block's frames [0, j) (j in 0..kBlock).
  uint32_t AddedBefore(int32_t c, int32_t i, int32_t j) {
    if (j <= 0) return 0;
    const int32_t k = (j - 1) / kLane, r = (j - 1) % kLane;
    return Before(c, i)[k] + Running(c, i)[static_cast<size_t>(r) * kLanes + k];
  }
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
  ChannelCount();
  media_node::Rewind();
  if (look_ahead_) {
    if (block_ != nullptr && block_->channels != channels_) {
      delete block_;
      block_ = nullptr;
    }
    if (block_ == nullptr) {
      try {
        block_ = new block_state(channels_);
      } catch (const std::bad_alloc&) {
        block_ = nullptr;  // frame by frame instead
      }
    }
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
// Per level i (n = 2^i), with the centre c = the frame fed 512 frames earlier and y = x >> (i + 1):
//   A - B = (y[c + 1] + ... + y[c + n]) - (y[c - n + 1] + ... + y[c]), moving each frame by
//   y[c + n] - 2 y[c] + y[c - n]; d = |A - B|; E = the sum of d >> i over the newest 2n frames.
// Every frame before the first is silence and every sum wraps in 32 bits, so these window sums are
// exactly what the rings hold frame by frame. A block is cut into eight lanes that run side by side,
// one vector element each: a lane starts its level 2n frames early with A - B summed outright, so that
// its energy window is full at its first frame. Each lane keeps the running total of its band values
// (E >> 16) per frame; a step's sum is the difference of two totals.

namespace {

void to_lanes_plain(const int32_t* x, int32_t* lanes) {
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t k = 0; k < kLanes; ++k) lanes[r * kLanes + k] = x[k * kLane + r];
}

// Eight rows of eight frames each, turned.
__attribute__((target("avx2"))) void to_lanes_avx2(const int32_t* x, int32_t* lanes) {
  for (int32_t r = 0; r < kRows; r += 8) {
    __m256i v[8];
    for (int32_t k = 0; k < 8; ++k) v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k * kLane + r));
    const __m256i t0 = _mm256_unpacklo_epi32(v[0], v[1]), t1 = _mm256_unpackhi_epi32(v[0], v[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(v[2], v[3]), t3 = _mm256_unpackhi_epi32(v[2], v[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(v[4], v[5]), t5 = _mm256_unpackhi_epi32(v[4], v[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(v[6], v[7]), t7 = _mm256_unpackhi_epi32(v[6], v[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    __m256i* out = reinterpret_cast<__m256i*>(lanes + r * kLanes);
    _mm256_storeu_si256(out + 0, _mm256_permute2x128_si256(u0, u4, 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(u1, u5, 0x20));
    _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(u2, u6, 0x20));
    _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(u3, u7, 0x20));
    _mm256_storeu_si256(out + 4, _mm256_permute2x128_si256(u0, u4, 0x31));
    _mm256_storeu_si256(out + 5, _mm256_permute2x128_si256(u1, u5, 0x31));
    _mm256_storeu_si256(out + 6, _mm256_permute2x128_si256(u2, u6, 0x31));
    _mm256_storeu_si256(out + 7, _mm256_permute2x128_si256(u3, u7, 0x31));
  }
}

// Row of the frame at lane frame j (from -kHistory on).
constexpr int32_t row_of(int32_t j) { return j + kHistory; }

// One level over the eight lanes of one channel: running[r × 8 + k] = the band values of lane k's
// frames 0..r. ring holds 2n rows of eight.
void filter_level_plain(const int32_t* lanes, uint32_t* running, int32_t* ring, int32_t level) {
  const int32_t n = 1 << level, shift = level + 1, window = 2 * n;
  uint32_t ab[kLanes], e[kLanes], total[kLanes];
  // A - B at the frame before the lane's start, -2n - 1, in full.
  const int32_t c0 = -window - 1 - BAND_DELAY;
  for (int32_t k = 0; k < kLanes; ++k) {
    uint32_t sum = 0;
    for (int32_t m = c0 + 1; m <= c0 + n; ++m) sum += static_cast<uint32_t>(lanes[row_of(m) * kLanes + k] >> shift);
    for (int32_t m = c0 - n + 1; m <= c0; ++m) sum -= static_cast<uint32_t>(lanes[row_of(m) * kLanes + k] >> shift);
    ab[k] = sum;
    e[k] = 0;
    total[k] = 0;
  }
  for (int32_t j = -window; j < kLane; ++j) {
    const int32_t* c = lanes + row_of(j - BAND_DELAY) * kLanes;
    int32_t* old = ring + (j & (window - 1)) * kLanes;
    for (int32_t k = 0; k < kLanes; ++k) {
      ab[k] += static_cast<uint32_t>(c[n * kLanes + k] >> shift) - 2u * static_cast<uint32_t>(c[k] >> shift) +
               static_cast<uint32_t>(c[-n * kLanes + k] >> shift);
      // |A - B| as a 32-bit register: the magnitude of the most negative value is itself.
      const int32_t d = static_cast<int32_t>(static_cast<int32_t>(ab[k]) < 0 ? 0u - ab[k] : ab[k]);
      const int32_t v = d >> level;
      // Before the lane's first frame nothing older is in the energy window yet.
      e[k] += static_cast<uint32_t>(v) - (j < 0 ? 0u : static_cast<uint32_t>(old[k]));
      old[k] = v;
    }
    if (j < 0) continue;
    for (int32_t k = 0; k < kLanes; ++k) {
      total[k] += static_cast<uint32_t>(static_cast<int32_t>(e[k]) >> 16);
      running[j * kLanes + k] = total[k];
    }
  }
}

__attribute__((target("avx2"))) void filter_level_avx2(const int32_t* lanes, uint32_t* running, int32_t* ring,
                                                       int32_t level) {
  const int32_t n = 1 << level, window = 2 * n;
  const __m128i shift = _mm_cvtsi32_si128(level + 1), shift_d = _mm_cvtsi32_si128(level);
  const int32_t c0 = -window - 1 - BAND_DELAY;
  __m256i ab = _mm256_setzero_si256();
  for (int32_t m = c0 + 1; m <= c0 + n; ++m)
    ab = _mm256_add_epi32(
        ab, _mm256_sra_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + row_of(m) * kLanes)), shift));
  for (int32_t m = c0 - n + 1; m <= c0; ++m)
    ab = _mm256_sub_epi32(
        ab, _mm256_sra_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + row_of(m) * kLanes)), shift));
  __m256i e = _mm256_setzero_si256(), total = _mm256_setzero_si256();
  const int32_t step = n * kLanes;
  // The frames before the lane fill the energy window (nothing older is in it); the lane's own frames
  // then move it on and add their band values.
  for (int32_t j = -window; j < kLane; ++j) {
    const int32_t* c = lanes + row_of(j - BAND_DELAY) * kLanes;
    const __m256i fwd = _mm256_sra_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + step)), shift);
    const __m256i mid = _mm256_sra_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)), shift);
    const __m256i bwd = _mm256_sra_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c - step)), shift);
    ab = _mm256_add_epi32(ab, _mm256_sub_epi32(_mm256_add_epi32(fwd, bwd), _mm256_add_epi32(mid, mid)));
    // The most negative value stays itself, as in 32 bits.
    const __m256i v = _mm256_sra_epi32(_mm256_abs_epi32(ab), shift_d);
    __m256i* old = reinterpret_cast<__m256i*>(ring + (j & (window - 1)) * kLanes);
    if (j < 0) {
      e = _mm256_add_epi32(e, v);
      _mm256_storeu_si256(old, v);
      continue;
    }
    e = _mm256_add_epi32(e, _mm256_sub_epi32(v, _mm256_loadu_si256(old)));
    _mm256_storeu_si256(old, v);
    total = _mm256_add_epi32(total, _mm256_srai_epi32(e, 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(running + j * kLanes), total);
  }
}

// Left and right into pairs, eight frames at a time; the number of frames done.
__attribute__((target("avx2"))) int32_t interleave_pairs_avx2(const int32_t* l, const int32_t* r, int32_t n,
                                                             int32_t* out) {
  int32_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + j));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + j));
    const __m256i lo = _mm256_unpacklo_epi32(a, b), hi = _mm256_unpackhi_epi32(a, b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * j), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * j + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return j;
}

// Interleaves the channels' rows [from, from + n) into out.
void interleave(const int32_t* const* rows, int32_t channels, int32_t from, int32_t n, int32_t* out) {
  if (channels == 1) {
    std::memcpy(out, rows[0] + from, sizeof(int32_t) * n);
    return;
  }
  if (channels == 2) {
    const int32_t* l = rows[0] + from;
    const int32_t* r = rows[1] + from;
    int32_t j = media_vector_samples() ? interleave_pairs_avx2(l, r, n, out) : 0;
    for (; j < n; ++j) {
      out[2 * j] = l[j];
      out[2 * j + 1] = r[j];
    }
    return;
  }
  for (int32_t c = 0; c < channels; ++c) {
    const int32_t* x = rows[c] + from;
    for (int32_t j = 0; j < n; ++j) out[j * channels + c] = x[j];
  }
}

}  // namespace

void band_analyser::BlockRewind() {
  block_state& b = *block_;
  std::fill(b.x.begin(), b.x.end(), 0);
  // The first block holds the pre-roll: its first 512 frames count for nothing.
  FilterBlock();
  b.served = b.flushed = BAND_DELAY;
  for (auto& channel : bands_)
    for (accumulator& a : channel) a = accumulator{};
}

void band_analyser::FilterBlock() {
  block_state& b = *block_;
  const int32_t channels = b.channels;
  int32_t* rows[SAMPLE_FRAME_CHANNELS];
  for (int32_t c = 0; c < channels; ++c) rows[c] = b.Channel(c) + kHistory;
  // A WAV file gives the block in one run; other sources frame by frame, a frame not given as silence.
  auto* file = dynamic_cast<wavio*>(source);
  if (file == nullptr || file->AudioChannels() != channels || file->NextSampleFrames(rows, kBlock) != kBlock) {
    for (int32_t j = 0; j < kBlock; ++j) {
      const int32_t* f = source != nullptr ? source->NextSampleFrame() : nullptr;
      for (int32_t c = 0; c < channels; ++c) rows[c][j] = f != nullptr ? f[c] : 0;
    }
  }
  const bool wide = media_vector_samples();
  for (int32_t c = 0; c < channels; ++c) {
    if (wide)
      to_lanes_avx2(b.Channel(c), b.lanes.data());
    else
      to_lanes_plain(b.Channel(c), b.lanes.data());
    for (int32_t i = 0; i < BAND_COUNT; ++i) {
      uint32_t* running = b.Running(c, i);
      if (wide)
        filter_level_avx2(b.lanes.data(), running, b.ring.data(), i);
      else
        filter_level_plain(b.lanes.data(), running, b.ring.data(), i);
      uint32_t* before = b.Before(c, i);
      uint32_t sum = 0;
      for (int32_t k = 0; k < kLanes; ++k) {
        before[k] = sum;
        sum += running[(kLane - 1) * kLanes + k];
      }
    }
  }
}

void band_analyser::FlushBlock() {
  block_state& b = *block_;
  const int32_t from = b.flushed, to = b.served;
  if (to <= from) return;
  for (int32_t c = 0; c < b.channels; ++c)
    for (int32_t i = 0; i < BAND_COUNT; ++i) {
      const uint32_t sum = b.AddedBefore(c, i, to) - b.AddedBefore(c, i, from);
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
  for (int32_t c = 0; c < b.channels; ++c) std::memmove(b.Channel(c), b.Channel(c) + kBlock, sizeof(int32_t) * kHistory);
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
  const int32_t* rows[SAMPLE_FRAME_CHANNELS];
  for (int32_t c = 0; c < b.channels; ++c) rows[c] = b.Channel(c) + kHistory - BAND_DELAY;
  interleave(rows, b.channels, b.served, n, b.out.data());
  b.served += n;
  *got = n;
  return b.out.data();
}

int32_t* band_analyser::NextSampleFrame() {
  if (block_ == nullptr) return media_node::NextSampleFrame();
  block_state& b = *block_;
  if (b.served == kBlock) NextBlock();
  const int32_t j = b.served++;
  for (int32_t c = 0; c < b.channels; ++c) current_sample.value[c] = b.Channel(c)[kHistory + j - BAND_DELAY];
  return current_sample.value;
}
