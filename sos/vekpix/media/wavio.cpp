// wavio: the media module that reads and writes RIFF WAVE files of PCM audio (16- and 32-bit, float read).
#include "sos/vekpix/media/wavio.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "sos/ktext/kresult.h"

namespace {

const char* kExtensions[] = {".wav", nullptr};
const char* kMimeTypes[] = {"audio/x-wav", nullptr};

constexpr uint64_t kFlushBytes = 0x10000;
constexpr int32_t kTagFloat = 3;
constexpr int32_t kTagExtensible = 0xFFFE;

kresult keep_first(kresult first, kresult rc) { return first != 0 ? first : rc; }

}  // namespace

wavio::wavio() = default;

wavio::~wavio() { wavio::Close(); }

const char* wavio::GetClassName() const { return "wavio"; }

kresult wavio::Describe(dynstring* out) const {
  if (out == nullptr) return VX_BADARG;
  return const_cast<wavio*>(this)->DumpStructure(out);
}

void wavio::Rewind() {
  read_position = 0;
  if (state == 2) GetSampleFrame(0);
}

int wavio::ChannelCount() { return AudioChannels(); }

int32_t* wavio::NextSampleFrame() {
  if (state != 2) return current_sample.value;
  // The file's frame for output frame n at the output rate, taken straight from the frame counts: going
  // through whole microseconds truncates twice and, at 48 kHz, gave frame 6k twice and never frame 6k+5.
  int32_t* f = GetSampleFrame(read_position * rate / MEDIA_SAMPLE_RATE);
  read_position += 1;
  return f != nullptr ? f : current_sample.value;
}

int wavio::NextSampleFrameRate() { return MEDIA_SAMPLE_RATE; }

bool wavio::IsSeekable() { return true; }

kresult wavio::DumpStructure(dynstring* out) {
  if (out == nullptr) return VX_BADARG;
  if (state != 2) return VX_OK;
  return tree.DumpAll(out);
}

bool wavio::HasAudio() { return true; }

kresult wavio::OpenAudio(const char* file_path) {
  Close();
  last_offset = -1;
  tree.Reset();
  if (file_path == nullptr || file_path[0] == 0) return VX_BADARG;
  kresult rc = file.OpenRead(file_path);
  if (rc != VX_OK) return rc;
  rc = ParseWave(&file);
  if (rc != VX_OK) {
    Close();
    return rc;
  }
  path.SetText(file_path);
  return VX_OK;
}

kresult wavio::OpenAudioStream(basestream* in) {
  Close();
  last_offset = -1;
  tree.Reset();
  if (in == nullptr) return VX_BADARG;
  const kresult rc = ParseWave(in);
  if (rc != VX_OK) Close();
  return rc;
}

kresult wavio::ParseWave(basestream* in) {
  kresult rc = tree.ParseStreamAsList(in);
  if (rc != VX_OK) return rc;
  riff_item = tree.ChildAt(0);
  if (riff_item == nullptr || strcmp(riff_item->GetTag(), "RIFF") != 0) return VX_FAIL;
  riffnode* form = riff_item->ChildAt(0);
  if (form == nullptr || form->GetKind() != riff_kind_label || strcmp(form->GetTag(), "WAVE") != 0) return VX_FAIL;
  format_item = riff_item->FindChild("fmt ");
  data_item = riff_item->FindChild("data");
  if (format_item == nullptr || data_item == nullptr || format_item->GetKind() != riff_kind_data ||
      data_item->GetKind() != riff_kind_data)
    return VX_FAIL;
  rc = format_item->GetBody(nullptr);
  if (rc != VX_OK) return rc;
  const dynstring& body = format_item->GetCache();
  if (body.GetLength() < 16) return VX_END;
  format.Clear();
  if (format.SetBytes(body.GetText(), body.GetLength()) != VX_OK) return VX_NOMEM;

  channels = format.Channels();
  rate = format.SamplesPerSec();
  bits = format.BitsPerSample();
  block_align = format.BlockAlign();
  format_tag = format.FormatTag();
  if (format_tag == kTagExtensible && body.GetLength() >= 26) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(body.GetText());
    format_tag = b[24] | (b[25] << 8);  // the sub-format's first two bytes
  }
  // Counts and sizes from the file decide buffer sizes: they are checked against each other.
  if (channels < 1 || channels > SAMPLE_FRAME_CHANNELS || rate < MEDIA_MIN_SAMPLE_RATE || rate > WAV_MAX_RATE ||
      (bits != 16 && bits != 32) || block_align != channels * bits / 8)
    return VX_END;

  // A truncated file holds fewer bytes than its "data" chunk declares.
  const int64_t start = riff_item->GetBodyStream()->Start() + data_item->GetBodyStream()->Start();
  uint64_t total = 0;
  if (in->GetSize(&total) != VX_OK) return VX_FAIL;
  data_size = data_item->GetBodySize();
  if (static_cast<int64_t>(total) - start < data_size) data_size = static_cast<int64_t>(total) - start;
  if (data_size < 0) data_size = 0;
  frame_count = static_cast<int32_t>(data_size / block_align);
  frame_bytes = channels * bits / 8;
  frame_stride = channels * 4;
  if (block_bytes.Reserve(static_cast<uint64_t>(rate) * block_align * 3 / 2 + 1) != VX_OK) return VX_NOMEM;
  read_position = 0;
  loaded_start = 2147483647;
  loaded_end = -2147483648;
  state = 2;
  return VX_OK;
}

namespace {

void widen_s16_plain(const uint8_t* src, int32_t* dst, uint64_t values) {
  for (uint64_t i = 0; i < values; ++i) dst[i] = sample_from_s16(static_cast<int16_t>(src[2 * i] | (src[2 * i + 1] << 8)));
}

// Eight 16-bit samples at a time, each into both halves of its 32-bit sample.
__attribute__((target("avx2"))) void widen_s16_avx2(const uint8_t* src, int32_t* dst, uint64_t values) {
  uint64_t i = 0;
  for (; i + 8 <= values; i += 8) {
    const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(v, _mm256_slli_epi32(v, 16)));
  }
  widen_s16_plain(src + 2 * i, dst + i, values - i);
}

}  // namespace

kresult wavio::LoadBlock(int64_t index) {
  if (bits != 16 && bits != 32) return VX_FAIL;
  int64_t start = static_cast<int64_t>(rate) * (index / rate);
  if (start < 0) start = 0;
  int64_t end = start + rate;
  if (end > frame_count) end = frame_count;
  if (end <= start) return VX_FAIL;
  const uint64_t n_frames = static_cast<uint64_t>(end - start);
  const uint64_t n_bytes = n_frames * static_cast<uint64_t>(frame_bytes);
  if (block_bytes.Reserve(n_bytes) != VX_OK ||
      block_samples.Reserve(n_frames * static_cast<uint64_t>(channels) * 4) != VX_OK)
    return VX_FAIL;
  streamwindow* body = data_item->GetBodyStream();
  const int64_t offset = start * frame_bytes;
  if (offset != last_offset && body->Seek(offset, 0) != VX_OK) return VX_FAIL;
  uint64_t got = 0;
  if (body->Read(block_bytes.GetData(), n_bytes, &got) != VX_OK || got != n_bytes) {
    last_offset = -1;
    return VX_FAIL;
  }
  last_offset = end * frame_bytes;
  const uint8_t* src = block_bytes.GetData();
  int32_t* dst = reinterpret_cast<int32_t*>(block_samples.GetData());
  const uint64_t values = n_frames * static_cast<uint64_t>(channels);
  if (bits == 16) {
    if (media_vector_samples())
      widen_s16_avx2(src, dst, values);
    else
      widen_s16_plain(src, dst, values);
  } else if (format_tag == kTagFloat) {
    for (uint64_t i = 0; i < values; ++i) {
      float x;
      std::memcpy(&x, src + 4 * i, 4);
      dst[i] = sample_from_float(x);
    }
  } else {
    std::memcpy(dst, src, values * 4);
  }
  loaded_start = static_cast<int32_t>(start);
  loaded_end = static_cast<int32_t>(end);
  return VX_OK;
}

int32_t* wavio::GetSampleFrame(int64_t index) {
  if (state != 2 || index < 0 || index >= frame_count) return nullptr;
  if (index < loaded_start || index >= loaded_end) {
    if (LoadBlock(index) != 0 || index < loaded_start || index >= loaded_end) return nullptr;
  }
  const int32_t* src = reinterpret_cast<const int32_t*>(block_samples.GetData()) +
                       (index - loaded_start) * static_cast<int64_t>(channels);
  // Called once per sample: the usual counts are copied without a library call.
  if (channels == 2) {
    current_sample.value[0] = src[0];
    current_sample.value[1] = src[1];
  } else if (channels == 1) {
    current_sample.value[0] = src[0];
  } else {
    std::memcpy(current_sample.value, src, static_cast<size_t>(channels) * 4);
  }
  return current_sample.value;
}

const int32_t* wavio::GetSampleFrames(int64_t index, int64_t* count) {
  if (count != nullptr) *count = 0;
  if (count == nullptr || state != 2 || index < 0 || index >= frame_count) return nullptr;
  if (index < loaded_start || index >= loaded_end) {
    if (LoadBlock(index) != 0 || index < loaded_start || index >= loaded_end) return nullptr;
  }
  *count = loaded_end - index;
  return reinterpret_cast<const int32_t*>(block_samples.GetData()) + (index - loaded_start) * static_cast<int64_t>(channels);
}

namespace {

// Pairs into left and right, eight frames at a time; the number of frames done.
__attribute__((target("avx2"))) int64_t split_pairs_avx2(const int32_t* src, int64_t n, int32_t* left, int32_t* right) {
  const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  int64_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * k)), order);
    const __m256i b =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * k + 8)), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(left + k), _mm256_permute2x128_si256(a, b, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(right + k), _mm256_permute2x128_si256(a, b, 0x31));
  }
  return k;
}

// Frames [0, n) of an interleaved run into their channels' rows at offset at.
void split_channels(const int32_t* src, int32_t channels, int64_t n, int32_t* const* planes, int32_t at) {
  if (channels == 2) {
    int32_t* left = planes[0] + at;
    int32_t* right = planes[1] + at;
    int64_t k = media_vector_samples() ? split_pairs_avx2(src, n, left, right) : 0;
    for (; k < n; ++k) {
      left[k] = src[2 * k];
      right[k] = src[2 * k + 1];
    }
  } else if (channels == 1) {
    std::memcpy(planes[0] + at, src, static_cast<size_t>(n) * 4);
  } else {
    for (int32_t c = 0; c < channels; ++c) {
      int32_t* row = planes[c] + at;
      for (int64_t k = 0; k < n; ++k) row[k] = src[k * channels + c];
    }
  }
}

}  // namespace

int32_t wavio::NextSampleFrames(int32_t* const* planes, int32_t count) {
  // Only a WAV file's own data is read here: a derived reader that takes its samples from elsewhere
  // (AVI chunks, the platform player) keeps none of this class's frames and answers 0.
  if (planes == nullptr || count < 0 || state != 2 || data_item == nullptr) return 0;
  const int64_t base = MEDIA_SAMPLE_RATE;
  // Output frame p takes the file's frame p × rate / 48,000: index and remainder step along.
  int64_t index = read_position * rate / base;
  int64_t rest = read_position * rate % base;
  int32_t k = 0;
  while (k < count) {
    const bool in_block = index >= loaded_start && index < loaded_end;
    if (index >= 0 && index < frame_count &&
        (in_block || (LoadBlock(index) == 0 && index >= loaded_start && index < loaded_end))) {
      const int32_t* block = reinterpret_cast<const int32_t*>(block_samples.GetData());
      if (rate == base) {
        // Every frame once: the rest of the block (or of the run) in one piece.
        const int64_t n = std::min<int64_t>(count - k, loaded_end - index);
        const int32_t* src = block + (index - loaded_start) * channels;
        split_channels(src, channels, n, planes, k);
        std::memcpy(current_sample.value, src + (n - 1) * channels, static_cast<size_t>(channels) * 4);
        k += static_cast<int32_t>(n);
        index += n;
        read_position += n;
        continue;
      }
      // Other rates: frame by frame while the file's frame stays in the block.
      while (k < count && index < loaded_end) {
        const int32_t* src = block + (index - loaded_start) * channels;
        for (int32_t c = 0; c < channels; ++c) planes[c][k] = src[c];
        std::memcpy(current_sample.value, src, static_cast<size_t>(channels) * 4);
        ++k;
        ++read_position;
        rest += rate;
        while (rest >= base) {
          rest -= base;
          ++index;
        }
      }
      continue;
    }
    // No frame for this one (past the end, or a block that cannot be read): the last frame read.
    for (int32_t c = 0; c < channels; ++c) planes[c][k] = current_sample.value[c];
    ++k;
    ++read_position;
    rest += rate;
    while (rest >= base) {
      rest -= base;
      ++index;
    }
  }
  return count;
}

int32_t* wavio::GetSampleFrameAt(int64_t time_us) { return GetSampleFrame(rate * time_us / 1000000); }

int wavio::AudioChannels() { return state == 2 ? channels : 0; }

int wavio::AudioSampleRate() { return format.SamplesPerSec(); }

int64_t wavio::Duration() {
  if (state != 2 || block_align == 0 || rate == 0) return 0;
  return (data_size / block_align) * 1000000 / rate;
}

kresult wavio::Create(const char* file_path, int ch, int sample_rate, int sample_bits, int, int, double) {
  Close();
  out_rate = sample_rate;
  frames_count = 0;
  out_channels = ch;
  out_bits = sample_bits;
  write_error = VX_OK;
  if (sample_bytes.Reserve(0x20000) != VX_OK || convert_buffer.Reserve(0x20000) != VX_OK) return VX_NOMEM;
  sample_bytes.Clear();
  // The frame given to WriteSampleFrame holds 16 values, and only 16- and 32-bit samples can be flushed.
  if (ch < 1 || ch > SAMPLE_FRAME_CHANNELS || (sample_bits != 16 && sample_bits != 32) || sample_rate < 1)
    return VX_BADARG;
  format.SetFormat(sample_bits, ch, sample_rate);
  if (file_path == nullptr || file_path[0] == 0) return VX_BADARG;
  path.SetText(file_path);
  kresult rc = file.OpenReplace(file_path);
  if (rc != VX_OK) return rc;
  rc = riff_chunk.Begin("RIFF", &file);
  if (rc == VX_OK) rc = file.Write("WAVEfmt ", 8, nullptr);
  if (rc == VX_OK) rc = write_uint32_le(&file, 18);
  if (rc == VX_OK) rc = format.WriteTo(&file);
  if (rc == VX_OK) rc = data_chunk.Begin("data", &file);
  if (rc != VX_OK) {
    file.CloseFile();
    return rc;
  }
  state = 3;
  NoteWritePosition();
  return VX_OK;
}

void wavio::NoteWritePosition() {
  uint64_t at = 0;
  write_position = file.Tell(&at) == VX_OK ? static_cast<int64_t>(at) : static_cast<int64_t>(RIFF_FILE_LIMIT);
}

bool wavio::WouldPassLimit(uint64_t more) {
  const uint64_t pending = sample_bytes.GetLength() * static_cast<uint64_t>(out_bits) / 32;
  return static_cast<uint64_t>(write_position) + pending + more > RIFF_FILE_LIMIT;
}

kresult wavio::WriteSampleFrames(const int32_t* frames, int64_t count) {
  if (frames == nullptr || count < 0 || out_channels < 1 || out_channels > SAMPLE_FRAME_CHANNELS) return VX_FAIL;
  const uint64_t in_bytes = static_cast<uint64_t>(out_channels) * 4;
  const uint64_t out_bytes = static_cast<uint64_t>(out_channels) * static_cast<uint64_t>(out_bits) / 8;
  while (count > 0) {
    const uint64_t held = sample_bytes.GetLength();
    // The frames until the buffer reaches the flush size; a single frame call flushes and appends.
    const uint64_t run = held < kFlushBytes ? (kFlushBytes - held + in_bytes - 1) / in_bytes : 0;
    const int64_t k = std::min<int64_t>(count, static_cast<int64_t>(run));
    // The limit is checked for each frame with the buffer before it: the run's last check covers the run.
    if (state != 3 || k <= 1 || write_error != 0 || WouldPassLimit(static_cast<uint64_t>(k) * out_bytes)) {
      const kresult rc = WriteSampleFrame(frames);
      if (rc != VX_OK) return rc;
      frames += out_channels;
      --count;
      continue;
    }
    if (sample_bytes.Write(frames, static_cast<uint64_t>(k) * in_bytes, nullptr) != VX_OK) {
      write_error = VX_FAIL;  // the buffer cannot grow: the file would miss these frames
      return VX_FAIL;
    }
    frames_count += k;
    frames += static_cast<int64_t>(out_channels) * k;
    count -= k;
  }
  return VX_OK;
}

kresult wavio::WriteSampleFrame(const int32_t* frame_values) {
  if (frame_values == nullptr || out_channels < 1 || out_channels > SAMPLE_FRAME_CHANNELS) return VX_FAIL;
  if (state == 3) {
    if (write_error != 0) return write_error;
    if (WouldPassLimit(static_cast<uint64_t>(out_channels) * static_cast<uint64_t>(out_bits) / 8)) {
      write_error = MEDIA_TOO_LARGE;
      return write_error;
    }
    if (sample_bytes.GetLength() >= kFlushBytes) {
      NoteWritePosition();
      if (WouldPassLimit(0)) {
        // Someone else moved the file on: what is buffered no longer fits and is dropped.
        sample_bytes.Clear();
        write_error = MEDIA_TOO_LARGE;
        return write_error;
      }
      if (WriteAudioBuffer(&file) != 0) {
        write_error = VX_FAIL;
        return VX_FAIL;
      }
      NoteWritePosition();
    }
  }
  if (sample_bytes.Write(frame_values, static_cast<uint64_t>(out_channels) * 4, nullptr) != VX_OK) {
    if (state == 3) write_error = VX_FAIL;  // the buffer cannot grow: the file would miss this frame
    return VX_FAIL;
  }
  frames_count += 1;
  return VX_OK;
}

kresult wavio::Close() {
  kresult rc = VX_OK;
  if (state == 3) {
    // A file that hit the size limit is still finished: what was accepted stays readable.
    rc = write_error == MEDIA_TOO_LARGE ? VX_OK : write_error;
    if (sample_bytes.GetLength() > 0) rc = keep_first(rc, WriteAudioBuffer(&file));
    rc = keep_first(rc, data_chunk.End());
    rc = keep_first(rc, write_info_list(&file, &properties));
    rc = keep_first(rc, riff_chunk.End());
    rc = keep_first(rc, file.SeekEnd());
    // A finished file takes the target's place; after an error the former file stays as it was.
    if (rc == 0) rc = file.Commit();
    if (rc == 0 && write_error == MEDIA_TOO_LARGE) rc = MEDIA_TOO_LARGE;
  }
  file.CloseFile();
  riff_item = format_item = data_item = nullptr;
  tree.Reset();
  sample_bytes.Clear();
  frame_count = 0;
  data_size = 0;
  loaded_start = 2147483647;
  loaded_end = -2147483648;
  last_offset = -1;
  state = 0;
  return rc;
}

const char** wavio::WriteExtensions() { return kExtensions; }
const char** wavio::ReadExtensions() { return kExtensions; }
const char** wavio::WriteMimeTypes() { return kMimeTypes; }
const char** wavio::ReadMimeTypes() { return kMimeTypes; }
mmstreamio* wavio::SampleAccess() { return this; }
mmstreamio* wavio::CreateInstance() { return new (std::nothrow) wavio(); }
int32_t wavio::FileError() { return file.GetError(); }

void register_wavio_module() {
  static auto* prototype = new wavio();  // lives until exit, as the registry does
  register_media_module(prototype);
}
