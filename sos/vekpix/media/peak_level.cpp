// peak_level: one level of an audio peak overview: the largest absolute sample per channel of each time bucket, one byte each.
#include "sos/vekpix/media/peak_level.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "sos/ktext/kresult.h"

int64_t peak_muldiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  const __int128 q = static_cast<__int128>(a) * b / c;
  if (q > INT64_MAX) return INT64_MAX;
  if (q < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(q);
}

int64_t peak_muldiv_ceil(int64_t a, int64_t b, int64_t c) {
  if (c <= 0) return 0;
  const __int128 p = static_cast<__int128>(a) * b;
  const __int128 q = p >= 0 ? (p + c - 1) / c : p / c;
  if (q > INT64_MAX) return INT64_MAX;
  if (q < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(q);
}

kresult peak_table_room(dynstring* table, uint64_t more, uint64_t most) {
  if (table == nullptr) return VX_BADARG;
  const uint64_t need = table->GetLength() + more + 1;
  const uint64_t have = table->GetBlock().GetSize();
  if (need <= have) return VX_OK;
  const uint64_t doubled = have > most / 2 ? most + 1 : 2 * have;
  return table->Reserve(std::max(need, doubled));
}

kresult peak_level::Init(int32_t channels, int64_t duration_us, int64_t size_bytes) {
  channels_ = channels;
  // Every argument is checked before the table is made.
  if (channels < 1 || channels > SAMPLE_FRAME_CHANNELS || duration_us < 0 || size_bytes < 1 ||
      size_bytes % channels != 0)
    return VX_FAIL;
  duration_ = duration_us;
  size_ = size_bytes;
  table_.Clear();
  // A failed reservation is not an error: the table then grows as it is filled. Only a bounded part of
  // the size is reserved: the size follows the duration, which a file may claim far beyond its data.
  const uint64_t reserve = std::min(static_cast<uint64_t>(size_bytes), PEAK_TABLE_RESERVE);
  if (table_.Reserve(reserve + 1) == VX_OK) memset(table_.GetData(), 0, static_cast<size_t>(reserve));
  peak_count_ = size_bytes / channels;
  current_ = -1;
  bucket_start_ = INT64_MAX;
  bucket_end_ = INT64_MIN;
  for (channel_accumulator& a : acc_) a = channel_accumulator{};
  return VX_OK;
}

int64_t peak_level::RowCount() const {
  return channels_ > 0 ? static_cast<int64_t>(table_.GetLength()) / channels_ : 0;
}

void peak_level::StoreBucket(bool from_accumulators) {
  if (channels_ < 1 || channels_ > SAMPLE_FRAME_CHANNELS) return;
  for (int32_t c = 0; c < channels_; ++c) {
    channel_accumulator& a = acc_[c];
    if (from_accumulators && a.count > 0) a.last = static_cast<uint8_t>(a.largest >> 23);
    row_[c] = a.last;
    a.count = 0;
    a.largest = 0;
  }
  // The table never grows past the level's size.
  if (static_cast<int64_t>(table_.GetLength()) + channels_ <= size_) {
    (void)peak_table_room(&table_, static_cast<uint64_t>(channels_), static_cast<uint64_t>(size_));
    (void)table_.Write(row_, channels_, nullptr);  // in memory, within the level's size
  }
}

void peak_level::AddSampleFrame(int64_t time_us, const int32_t* frame) {
  if (frame == nullptr || peak_count_ < 1 || duration_ <= 0) return;
  if (time_us == 0) {
    table_.Clear();
    current_ = -1;
    bucket_start_ = INT64_MAX;
    bucket_end_ = INT64_MIN;
    for (channel_accumulator& a : acc_) a = channel_accumulator{};
  }
  // The bucket changes only where a boundary is passed; between boundaries no division is needed.
  if (time_us >= bucket_start_ && time_us < bucket_end_) {
    AddToAccumulators(frame);
    return;
  }
  const int64_t bucket = peak_muldiv(peak_count_, time_us, duration_);
  if (bucket >= 0 && bucket < peak_count_) {
    // Bucket b holds the times t with P × t / D = b: from ceil(b × D / P) to ceil((b + 1) × D / P).
    bucket_start_ = peak_muldiv_ceil(bucket, duration_, peak_count_);
    bucket_end_ = peak_muldiv_ceil(bucket + 1, duration_, peak_count_);
  } else {
    bucket_start_ = INT64_MAX;
    bucket_end_ = INT64_MIN;
  }
  if (bucket != current_) {
    if (current_ >= 0 && current_ < peak_count_) StoreBucket(true);
    // Buckets that no frame reached repeat the previous peaks, so row n stays bucket n.
    const int64_t upto = bucket < peak_count_ ? bucket : peak_count_;
    while (RowCount() < upto && static_cast<int64_t>(table_.GetLength()) < size_) StoreBucket(false);
    current_ = bucket;
  }
  AddToAccumulators(frame);
}

// The first frame index at or after first whose time n × 1,000,000 / rate reaches t_us (first + count
// at most): n × 10^6 / rate < t  <=>  n < ceil(t × rate / 10^6).
static int64_t first_frame_at(int64_t t_us, int64_t rate, int64_t first, int64_t count) {
  const __int128 n = (static_cast<__int128>(t_us) * rate + 999999) / 1000000;
  return n < first ? first : n > first + count ? first + count : static_cast<int64_t>(n);
}

namespace {

// |s| with |INT32_MIN| taken as INT32_MAX, without a branch.
inline uint32_t magnitude_of(int32_t s) {
  const uint32_t u = static_cast<uint32_t>(s);
  return std::min((s < 0 ? 0u - u : u), 0x7FFFFFFFu);
}

void largest_plain(const int32_t* f, int64_t frames, int32_t ch, uint32_t* largest) {
  for (int32_t c = 0; c < ch; ++c) {
    uint32_t m = largest[c];
    for (int64_t i = 0; i < frames; ++i) m = std::max(m, magnitude_of(f[i * ch + c]));
    largest[c] = m;
  }
}

// Eight samples at a time; with 1, 2, 4 or 8 channels element e always holds channel e % ch.
__attribute__((target("avx2"))) void largest_avx2(const int32_t* f, int64_t frames, int32_t ch, uint32_t* largest) {
  const int64_t values = frames * ch;
  const __m256i top = _mm256_set1_epi32(0x7FFFFFFF);
  __m256i m = _mm256_setzero_si256();
  int64_t i = 0;
  for (; i + 8 <= values; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + i));
    m = _mm256_max_epu32(m, _mm256_min_epu32(_mm256_abs_epi32(v), top));
  }
  alignas(32) uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), m);
  for (int32_t e = 0; e < 8; ++e) largest[e % ch] = std::max(largest[e % ch], lanes[e]);
  for (; i < values; ++i) largest[i % ch] = std::max(largest[i % ch], magnitude_of(f[i]));
}

// The largest magnitude of each channel over frames frames, folded into largest.
void largest_magnitudes(const int32_t* f, int64_t frames, int32_t ch, uint32_t* largest) {
  if (8 % ch == 0 && media_vector_samples())
    largest_avx2(f, frames, ch, largest);
  else
    largest_plain(f, frames, ch, largest);
}

}  // namespace

void peak_level::AddSampleFrames(int64_t first, int64_t count, int64_t rate, const int32_t* frames) {
  if (frames == nullptr || count <= 0 || rate <= 0 || first < 0 || peak_count_ < 1 || duration_ <= 0) return;
  const int64_t end = first + count;
  const int32_t ch = channels_;
  for (int64_t n = first; n < end;) {
    const int64_t t = static_cast<int64_t>(static_cast<__int128>(n) * 1000000 / rate);
    // Frames at time 0 and those starting a bucket take the one-frame path (the resets and the stores).
    if (t == 0 || t < bucket_start_ || t >= bucket_end_) {
      AddSampleFrame(t, frames + (n - first) * ch);
      n++;
      continue;
    }
    // The rest of the bucket: every frame before its end, largest magnitudes only.
    const int64_t stop = first_frame_at(bucket_end_, rate, n, end - n);
    const int32_t* f = frames + (n - first) * ch;
    uint32_t largest[SAMPLE_FRAME_CHANNELS];
    for (int32_t c = 0; c < ch; ++c) largest[c] = static_cast<uint32_t>(acc_[c].largest);
    largest_magnitudes(f, stop - n, ch, largest);
    for (int32_t c = 0; c < ch; ++c) {
      acc_[c].largest = static_cast<int32_t>(largest[c]);
      acc_[c].count = static_cast<int32_t>(std::min<int64_t>(int64_t{acc_[c].count} + (stop - n), INT32_MAX));
    }
    n = stop;
  }
}

void peak_level::AddToAccumulators(const int32_t* frame) {
  for (int32_t c = 0; c < channels_; ++c) {
    const int32_t s = frame[c];
    const int32_t magnitude = s == INT32_MIN ? INT32_MAX : (s < 0 ? -s : s);
    channel_accumulator& a = acc_[c];
    if (magnitude > a.largest) a.largest = magnitude;
    ++a.count;
  }
}

void peak_level::Finish() {
  if (peak_count_ < 1) return;
  if (current_ >= 0 && current_ < peak_count_) StoreBucket(true);
  while (static_cast<int64_t>(table_.GetLength()) < size_ && RowCount() < peak_count_) StoreBucket(false);
  current_ = peak_count_;
  bucket_start_ = INT64_MAX;
  bucket_end_ = INT64_MIN;
}

kresult peak_level::GetPeaks(int64_t start_us, int64_t end_us, uint8_t* buf, int32_t len) {
  if (buf == nullptr || len < 1 || start_us < 0 || end_us > duration_ || end_us <= start_us) return VX_FAIL;
  if (channels_ < 1 || channels_ > SAMPLE_FRAME_CHANNELS || len % channels_ != 0) return VX_FAIL;
  const int64_t count = len / channels_;
  const int64_t first = peak_muldiv(peak_count_, start_us, duration_);
  const int64_t span = peak_muldiv(peak_count_, end_us, duration_) - first;
  if (span < count) return VX_FAIL;
  const int64_t rows = RowCount();
  const uint8_t* table = table_.GetData();
  for (int64_t i = 0; i < count; ++i) {
    int64_t k0 = peak_muldiv(i, span, count), k1 = peak_muldiv(i + 1, span, count);
    if (k0 < 0) k0 = 0;
    if (k1 > span) k1 = span;
    for (int32_t c = 0; c < channels_; ++c) {
      uint8_t best = 0;
      // Rows past what was stored count as silence.
      for (int64_t k = first + k0; k < first + k1 && k < rows; ++k) {
        const uint8_t v = table[k * channels_ + c];
        if (v > best) best = v;
      }
      buf[i * channels_ + c] = best;
    }
  }
  return VX_OK;
}
