// peak_cache: the peak overview of one audio file: a coarse and a detail peak level and ten band levels per channel every 10 ms.
#include "sos/vekpix/media/peak_cache.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "sos/vekpix/basestream.h"
#include "sos/vekpix/media/band_analyser.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/tempfile.h"

peak_cache::peak_cache() = default;

peak_cache::~peak_cache() {
  levels.DeleteAll();
  file.CloseFile();
}

peak_level* peak_cache::Level(int32_t index) const {
  if (index < 0 || static_cast<uint64_t>(index) >= levels.GetCount()) return nullptr;
  return static_cast<peak_level*>(levels.At(static_cast<uint64_t>(index)));
}

int64_t peak_cache::AddLevel(int64_t peaks) {
  if (peaks < 1 || channels < 1 || peaks > INT64_MAX / channels) return 0;
  auto* level = new (std::nothrow) peak_level();
  if (level == nullptr) return 0;
  if (levels.Push(level) != VX_OK) {
    delete level;
    return 0;
  }
  return peaks * channels;
}

kresult peak_cache::Init(int32_t channels_in, int64_t duration_us) {
  file.CloseFile();
  levels.DeleteAll();
  channels = channels_in;
  duration = duration_us;
  band_data.Clear();
  band_bytes_per_step = step_count = band_data_size = current_step = last_step = 0;
  step_start = INT64_MAX;
  step_end = INT64_MIN;
  if (channels < 1 || channels > SAMPLE_FRAME_CHANNELS || duration < 0) return VX_FAIL;
  // The band sizes are 32-bit fields: a duration whose band data would not fit is refused before anything
  // is made for it (the duration comes from a file's header, which may claim any length). The levels are
  // at most half the band data's size, so what passes asks for about 3 GiB at most.
  const int64_t steps = duration / PEAK_BAND_STEP_US;
  if (steps > INT32_MAX / (channels * 10)) return VX_BADARG;

  const int64_t detail = peak_muldiv(duration, PEAK_DETAIL_PER_SECOND, 1000000);
  if (detail > PEAK_OVERVIEW_PEAKS && AddLevel(PEAK_OVERVIEW_PEAKS) == 0) return VX_FAIL;
  const int64_t detail_size = AddLevel(detail);
  if (detail_size == 0) return VX_FAIL;

  kresult result = VX_OK;
  for (int32_t i = 0; i < LevelCount(); ++i) {
    const int64_t size = i + 1 < LevelCount() ? PEAK_OVERVIEW_PEAKS * channels : detail_size;
    const kresult rc = Level(i)->Init(channels, duration, size);
    if (rc != VX_OK && result == VX_OK) result = rc;
  }
  if (result != VX_OK) return result;

  band_bytes_per_step = channels * 10;
  step_count = static_cast<int32_t>(steps);
  band_data_size = band_bytes_per_step * step_count;
  // A bounded part is reserved, which only spares growing later; the data grows as the steps are fed.
  if (band_data_size > 0)
    (void)band_data.Reserve(std::min(static_cast<uint64_t>(band_data_size), PEAK_TABLE_RESERVE) + 1);
  band_data.Clear();
  return VX_OK;
}

void peak_cache::AddSampleFrame(int64_t time_us, const int32_t* frame, band_analyser* analyser) {
  for (int32_t i = 0; i < LevelCount(); ++i) Level(i)->AddSampleFrame(time_us, frame);
  StepAt(time_us, analyser);
}

void peak_cache::AddSampleFrames(int64_t first, int64_t count, int64_t rate, const int32_t* frames,
                                 band_analyser* analyser) {
  if (frames == nullptr || count <= 0 || rate <= 0 || first < 0) return;
  // Levels and band steps keep apart states: each walks the whole block in turn.
  for (int32_t i = 0; i < LevelCount(); ++i) Level(i)->AddSampleFrames(first, count, rate, frames);
  const int64_t end = first + count;
  for (int64_t n = first; n < end;) {
    const int64_t t = static_cast<int64_t>(static_cast<__int128>(n) * 1000000 / rate);
    StepAt(t, analyser);
    if (!(t >= step_start && t < step_end)) {
      n++;
      continue;
    }
    // The frames left in this step change nothing: on to the first one at or after its end.
    const __int128 next = (static_cast<__int128>(step_end) * rate + 999999) / 1000000;
    n = next <= n ? n + 1 : next >= end ? end : static_cast<int64_t>(next);
  }
}

void peak_cache::StepAt(int64_t time_us, band_analyser* analyser) {
  // Inside the step of the previous frame nothing more is to do.
  if (time_us >= step_start && time_us < step_end) return;
  const int64_t step = time_us / PEAK_BAND_STEP_US;
  if (time_us >= 0 && step < INT64_MAX / PEAK_BAND_STEP_US) {
    step_start = step * PEAK_BAND_STEP_US;
    step_end = step_start + PEAK_BAND_STEP_US;
  } else {
    step_start = INT64_MAX;
    step_end = INT64_MIN;
  }
  if (step != last_step) {
    uint8_t* bytes = nullptr;
    const int32_t n = analyser != nullptr ? analyser->BandLevels(&bytes) : 0;
    // Only steps the format has room for are kept; a step's bytes are exactly one step long.
    if (n == band_bytes_per_step && bytes != nullptr &&
        static_cast<int64_t>(band_data.GetLength()) + n <= band_data_size)
      StoreBandStep(bytes);
    last_step = step > INT32_MAX ? INT32_MAX : step < INT32_MIN ? INT32_MIN : static_cast<int32_t>(step);
  }
  current_step = last_step;
}

void peak_cache::Finish(band_analyser* analyser) {
  for (int32_t i = 0; i < LevelCount(); ++i) Level(i)->Finish();
  uint8_t* bytes = nullptr;
  const int32_t n = analyser != nullptr ? analyser->BandLevels(&bytes) : 0;
  if (n == band_bytes_per_step && bytes != nullptr && static_cast<int64_t>(band_data.GetLength()) + n <= band_data_size)
    StoreBandStep(bytes);
}

void peak_cache::StoreBandStep(const uint8_t* bytes) {
  const auto n = static_cast<uint64_t>(band_bytes_per_step);
  (void)peak_table_room(&band_data, n, static_cast<uint64_t>(band_data_size));
  (void)band_data.Write(bytes, n, nullptr);  // in memory, within the band data's size
}

int64_t peak_cache::CutLengthFor(int64_t end_us, int64_t claimed_us) {
  const int64_t steps = std::max<int64_t>(1, peak_muldiv_ceil(std::max<int64_t>(end_us, 0), 1, PEAK_BAND_STEP_US));
  return steps < claimed_us / PEAK_BAND_STEP_US ? steps * PEAK_BAND_STEP_US : 0;
}

int64_t peak_cache::CutLengthOfFile(int32_t channels, int64_t claimed_us, int64_t bytes) {
  if (channels < 1 || channels > SAMPLE_FRAME_CHANNELS || bytes < 1 || bytes % channels != 0) return 0;
  // Per channel, k steps take 5k detail bytes (500 peaks a second), the 1,024 overview bytes when the
  // detail level is larger, and 10k band bytes, or 10 fewer without the last record: 15k + overview,
  // or 10 less, which leaves 5 over a multiple of 15.
  constexpr int64_t kDetailPerStep = PEAK_DETAIL_PER_SECOND * PEAK_BAND_STEP_US / 1000000;
  constexpr int64_t kPerStep = kDetailPerStep + 10;
  const int64_t per_channel = bytes / channels;
  for (const int64_t overview : {int64_t{0}, PEAK_OVERVIEW_PEAKS}) {
    const int64_t rest = per_channel - overview;
    if (rest < 1) continue;
    const int64_t steps = rest % kPerStep == 0                ? rest / kPerStep
                          : rest % kPerStep == kPerStep - 10 ? rest / kPerStep + 1
                                                             : 0;
    if (steps < 1 || (steps * kDetailPerStep > PEAK_OVERVIEW_PEAKS) != (overview > 0)) continue;
    const int64_t length = steps * PEAK_BAND_STEP_US;
    if (CutLengthFor(length, claimed_us) == length) return length;
  }
  return 0;
}

kresult peak_cache::GetPeaks(int64_t start_us, int64_t end_us, uint8_t* buf, int32_t len) {
  if (buf == nullptr || len < 1 || start_us < 0 || end_us > duration || end_us <= start_us) return VX_FAIL;
  if (channels < 1 || len % channels != 0 || LevelCount() == 0) return VX_FAIL;
  if (peak_muldiv(len / channels, 1000000, end_us - start_us) > PEAK_DETAIL_PER_SECOND) return VX_FAIL;
  if (start_us == 0 && end_us == duration && Level(0)->GetPeaks(start_us, end_us, buf, len) == VX_OK) return VX_OK;
  if (LevelCount() > 1) return Level(1)->GetPeaks(start_us, end_us, buf, len);
  return VX_FAIL;
}

const uint8_t* peak_cache::BandLevelsAt(int64_t time_us) {
  const int64_t step = time_us / PEAK_BAND_STEP_US;
  const int64_t offset = static_cast<int64_t>(band_bytes_per_step) * step;
  if (channels > 0 && band_bytes_per_step > 0 && band_data.GetLength() > 0 && step < step_count && offset >= 0 &&
      offset + band_bytes_per_step <= static_cast<int64_t>(band_data.GetLength()) && time_us >= 0 &&
      time_us <= duration)
    return band_data.GetData() + offset;
  return zeros;
}

kresult peak_cache::Write(basestream* out) {
  if (out == nullptr) return VX_BADARG;
  static const uint8_t silence[4096] = {};
  for (int32_t i = 0; i < LevelCount(); ++i) {
    peak_level* level = Level(i);
    const dynstring& table = level->Table();
    uint64_t have = table.GetLength();
    const uint64_t size = static_cast<uint64_t>(level->SizeBytes());
    if (have > size) have = size;
    kresult rc = have > 0 ? out->Write(table.GetData(), have, nullptr) : VX_OK;
    if (rc != VX_OK) return rc;
    // A level that was never finished still takes its full size in the file.
    for (uint64_t left = size - have; left > 0;) {
      const uint64_t piece = left > sizeof silence ? sizeof silence : left;
      rc = out->Write(silence, piece, nullptr);
      if (rc != VX_OK) return rc;
      left -= piece;
    }
  }
  if (LevelCount() == 0) return VX_OK;
  if (band_data.GetLength() > 0) {
    const kresult rc = out->Write(band_data.GetData(), band_data.GetLength(), nullptr);
    if (rc != VX_OK) return rc;
  }
  return static_cast<int64_t>(band_data.GetLength()) == band_data_size ? VX_OK : VX_FAIL;
}

kresult peak_cache::Read(basestream* in) {
  if (in == nullptr) return VX_BADARG;
  for (int32_t i = 0; i < LevelCount(); ++i) {
    peak_level* level = Level(i);
    dynstring& table = level->Table();
    table.Clear();
    const kresult rc = table.CopyBytes(in, static_cast<uint64_t>(level->SizeBytes()));
    if (rc != VX_OK) return rc;
  }
  if (LevelCount() == 0) return VX_OK;
  band_data.Clear();
  if (band_data_size > 0) {
    (void)band_data.CopyBytes(in, static_cast<uint64_t>(band_data_size));  // short band data shows fewer bands
  }
  return VX_OK;
}

kresult peak_cache::SaveFile(const char* path) {
  dynstring temp;
  kresult rc = make_temp_file_beside(path, &temp);
  if (rc != VX_OK) return rc;
  file.CloseFile();
  rc = file.OpenWrite(temp.GetText());
  if (rc == VX_OK) rc = Write(&file);
  const kresult closed = file.CloseFile();
  if (rc == VX_OK && closed != VX_OK) rc = closed;
  if (rc != VX_OK) {
    ::unlink(temp.GetText());
    return rc;
  }
  return replace_file_with(temp.GetText(), path);
}

kresult peak_cache::LoadFile(const char* path) {
  file.CloseFile();
  kresult rc = file.OpenRead(path);
  if (rc != VX_OK) return rc;
  rc = Read(&file);
  file.CloseFile();
  return rc;
}
