// peak_level: one level of an audio peak overview: the largest absolute sample per channel of each time
// bucket, one byte each.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/rootobject.h"

// What a level's or a band table's size reserves at most before it is filled; past it a table grows as
// it is written, doubling.
constexpr uint64_t PEAK_TABLE_RESERVE = uint64_t{1} << 20;

// The table holds channels bytes per bucket in bucket order; a byte is the bucket's largest absolute
// sample shifted right by 23. Frames are fed in time order; a bucket is stored when a later one begins,
// and Finish stores the last one, so a fed level holds exactly its size in bytes. The table grows with
// the buckets stored: the size (which follows from a duration a file's header may claim) reserves no more
// than PEAK_TABLE_RESERVE bytes before any frame is fed.
class peak_level : public rootobject {
 public:
  peak_level() = default;
  ~peak_level() override = default;
  peak_level(const peak_level&) = delete;
  peak_level& operator=(const peak_level&) = delete;

  // VX_FAIL unless channels is VX_FAIL..16, the duration is not negative, the size at least 1 and a multiple
  // of the channels; the table is emptied and reserved to the size, PEAK_TABLE_RESERVE bytes at most.
  kresult Init(int32_t channels, int64_t duration_us, int64_t size_bytes);
  // One frame of the file at its time; time 0 starts the table afresh.
  void AddSampleFrame(int64_t time_us, const int32_t* frame);
  // count frames of channels samples each (a reader's block), frame n (first, first + 1, ...) at time
  // n × 1,000,000 / rate: the same as AddSampleFrame for each, with one division per bucket instead of
  // one per frame.
  void AddSampleFrames(int64_t first, int64_t count, int64_t rate, const int32_t* frames);
  // Stores the bucket in progress and fills the buckets no frame reached with the last peaks, up to the
  // level's size. Later frames (other than at time 0) add nothing.
  void Finish();
  // len bytes (len / channels peaks per channel, interleaved) for [start, end): each the largest table
  // byte of its range. VX_FAIL for bad arguments or when fewer buckets than peaks lie in the range.
  kresult GetPeaks(int64_t start_us, int64_t end_us, uint8_t* buf, int32_t len);

  int32_t Channels() const { return channels_; }
  int64_t PeakCount() const { return peak_count_; }
  int64_t Duration() const { return duration_; }
  int64_t SizeBytes() const { return size_; }
  dynstring& Table() { return table_; }

 private:
  // Appends the bucket in progress (or the last peaks for a bucket without frames) while there is room.
  void StoreBucket(bool from_accumulators);
  int64_t RowCount() const;
  void AddToAccumulators(const int32_t* frame);

  struct channel_accumulator {
    int32_t count = 0;
    int32_t largest = 0;
    uint8_t last = 0;
  };

  int32_t channels_ = 0;
  int64_t peak_count_ = 0;
  int64_t duration_ = 0;
  int64_t size_ = 0;
  int64_t current_ = -1;
  // The times of the current bucket, [start, end); empty when they must be worked out again.
  int64_t bucket_start_ = INT64_MAX;
  int64_t bucket_end_ = INT64_MIN;
  dynstring table_;
  channel_accumulator acc_[SAMPLE_FRAME_CHANNELS];
  uint8_t row_[SAMPLE_FRAME_CHANNELS] = {};
};

// Room in table for more bytes (and the zero after them) without passing most bytes: the block doubles
// up to that. VX_OK, or the reservation's error (a Write then grows the block as it can).
kresult peak_table_room(dynstring* table, uint64_t more, uint64_t most);

// a × b / c in 128 bits (c > 0), truncated toward zero and clamped to the int64 range.
int64_t peak_muldiv(int64_t a, int64_t b, int64_t c);
// The same rounded up (c > 0).
int64_t peak_muldiv_ceil(int64_t a, int64_t b, int64_t c);
