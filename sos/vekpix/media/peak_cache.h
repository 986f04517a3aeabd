// peak_cache: the peak overview of one audio file: a coarse and a detail peak level and ten band levels per
// channel every 10 ms.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/media/peak_level.h"
#include "sos/vekpix/ptrarray.h"

class band_analyser;
class basestream;

// Detail level: peaks per second; band steps: microseconds each.
constexpr int64_t PEAK_DETAIL_PER_SECOND = 500;
constexpr int64_t PEAK_OVERVIEW_PEAKS = 1024;
constexpr int64_t PEAK_BAND_STEP_US = 10000;

// Built once per file: Init with the file's channels and duration, every frame in order through
// AddSampleFrame, then Finish; kept in a cache file (level tables in level order, then the band data,
// nothing else: the sizes follow from the channels and the duration). The tables grow with the frames
// fed, not with the duration: a header may claim far more than its file holds. A sound that ends before
// the last whole band step of the length its file claims is cached for the whole band steps that hold
// it (a cut cache, CutLengthFor); the size of that cache file tells its length (CutLengthOfFile).
class peak_cache {
 public:
  peak_cache();
  virtual ~peak_cache();
  peak_cache(const peak_cache&) = delete;
  peak_cache& operator=(const peak_cache&) = delete;

  // Closes the file, replaces the levels (a 1,024-peak overview when the detail level is larger, then
  // the detail level of 500 peaks per second) and sizes the band data. VX_OK, or VX_FAIL when a level cannot
  // be made (also for a file shorter than 2 ms), or the level's Init error; VX_BADARG, before anything is
  // made, for a duration whose band data passes the 32-bit sizes of the format.
  kresult Init(int32_t channels, int64_t duration_us);
  // Appends a level of peaks × channels bytes; its size, or 0 when it cannot be made.
  int64_t AddLevel(int64_t peaks);
  // Feeds every level; at the start of each 10 ms step appends the analyser's levels of the step before.
  void AddSampleFrame(int64_t time_us, const int32_t* frame, band_analyser* analyser);
  // count frames of Channels() samples each (a reader's block, see wavio::GetSampleFrames), frame n
  // (first, first + 1, ...) at time n × 1,000,000 / rate: the same as AddSampleFrame for each, in one
  // pass per level without a division per frame. The analyser is asked at each step start in the block,
  // as AddSampleFrame would be with nothing added to the analyser between the block's frames.
  void AddSampleFrames(int64_t first, int64_t count, int64_t rate, const int32_t* frames, band_analyser* analyser);
  // After the last frame: stores every level's last bucket and the analyser's levels of the last step,
  // without passing the sizes the format gives.
  void Finish(band_analyser* analyser);
  // The whole file from level 0, else any range from the detail level; VX_FAIL for bad arguments, more than
  // 500 peaks per second, or no level that can answer.
  kresult GetPeaks(int64_t start_us, int64_t end_us, uint8_t* buf, int32_t len);
  // channels × 10 bytes of the step holding time; the block of zeros when there is no data for it.
  const uint8_t* BandLevelsAt(int64_t time_us);
  // Each level's table (its full size), then the filled band data; VX_FAIL when the band data is not
  // complete, a write error at once.
  [[nodiscard]] kresult Write(basestream* out);
  // Each level's table, then the band data (a short band part is kept as it is); a level read error at once.
  [[nodiscard]] kresult Read(basestream* in);
  // The cache file: written to a temporary file in the same folder that then replaces path; read
  // through the cache file stream. VX_OK or an error.
  [[nodiscard]] kresult SaveFile(const char* path);
  [[nodiscard]] kresult LoadFile(const char* path);

  // The length of the cut cache of a sound that ends at end_us when its file claims claimed_us: the
  // band steps that hold the sound (one at least), when they are fewer than the whole band steps of the
  // claim; else 0 (the cache is made for the claimed length, the missing end counting as silence).
  static int64_t CutLengthFor(int64_t end_us, int64_t claimed_us);
  // The length of a cut cache (one that CutLengthFor gives for claimed_us) whose file holds bytes bytes
  // for channels channels, its band data whole or short of its last record as any cache may be; 0 when
  // no such length has that size.
  static int64_t CutLengthOfFile(int32_t channels, int64_t claimed_us, int64_t bytes);

  int32_t LevelCount() const { return static_cast<int32_t>(levels.GetCount()); }
  peak_level* Level(int32_t index) const;
  int32_t Channels() const { return channels; }
  int64_t Duration() const { return duration; }
  const dynstring& BandData() const { return band_data; }
  int32_t BandDataSize() const { return band_data_size; }
  int32_t StepCount() const { return step_count; }

 private:
  ownedarray levels;
  dynstring band_data;
  int32_t band_bytes_per_step = 0;
  int32_t step_count = 0;
  int32_t band_data_size = 0;
  int32_t current_step = 0;
  int32_t last_step = 0;
  // The times of the last frame's step, [start, end).
  int64_t step_start = INT64_MAX;
  int64_t step_end = INT64_MIN;
  // The band step part of AddSampleFrame for a frame at time_us.
  void StepAt(int64_t time_us, band_analyser* analyser);
  // Appends one step's band record (there is room for it within the band data's size).
  void StoreBandStep(const uint8_t* bytes);

  uint8_t zeros[SAMPLE_FRAME_CHANNELS * 10] = {};
  fdstream file;
  int32_t channels = 0;
  int64_t duration = 0;
};
