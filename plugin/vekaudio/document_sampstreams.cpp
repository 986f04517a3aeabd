// document_sampstreams: the system's own uncompressed sample-stream files (".vekaudio", ".vekwave"): a
// "vekA" chunk tree with a "vkiA" format chunk and a "vkdt" chunk of interleaved samples.
#include "plugin/vekaudio/document_sampstreams.h"

#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "sos/vekpix/basestream.h"
#include "sos/ktext/kresult.h"

namespace {

// Written samples are collected up to this many bytes before they go to the file.
constexpr uint64_t kWriteChunk = 65536;

// These depths make whole bytes, so with at least one channel the frame size is never 0 where
// OpenAudioStream divides by it.
bool valid_bits(int32_t bits) { return bits == 8 || bits == 16 || bits == 32; }

}  // namespace

document_sampstreams::document_sampstreams() = default;

document_sampstreams::~document_sampstreams() {
  // A background open of a subclass may still use the file; the base waits for it first.
  WaitForBackgroundOpen();
  ForgetReading();
  file.CloseFile();
}

object* document_sampstreams::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

// Drops what belongs to the opened file but keeps format, frame_size and the two block buffers.
// data_node points into tree, so it goes with it; last_read_end of -1 matches no offset, which
// makes the next Reload seek.
void document_sampstreams::ForgetReading() {
  tree.Reset();
  data_node = nullptr;
  data_stream = nullptr;
  cached_first = cached_end = 0;
  last_read_end = -1;
  frame_count = data_size = duration = 0;
}

// ---- writing --------------------------------------------------------------------------------------

kresult document_sampstreams::Create(const char* path, int32_t channels, int32_t rate, int32_t bits) {
  frames_written = 0;
  // Bad arguments are refused before the Close below, so a file already open stays as it was; only
  // frames_written has been reset.
  if (!path || !*path || channels < 1 || channels > SAMPLE_FRAME_CHANNELS || rate < SAMPSTREAM_MIN_RATE ||
      rate > SAMPSTREAM_MAX_RATE || !valid_bits(bits))
    return VX_FAIL;
  if (state.load() != DOCAUDIO_CLOSED) Close();
  ForgetReading();
  // The writers are reused from file to file; resetting them keeps a failed start from leaving
  // them tied to the previous stream.
  for (chunk64writer* w : {&format_chunk, &root_chunk, &data_chunk}) {
    w->status = VX_FAIL;
    w->stream = nullptr;
    w->start = w->end = 0;
  }
  pending.Clear();
  write_error = VX_OK;
  bool ok = file.OpenWrite(path) == VX_OK && root_chunk.Begin("vekA", &file) == VX_OK;
  if (ok) {
    format.Clear();
    format.Set(rate, channels, bits);
    ok = format_chunk.Begin("vkiA", &file) == VX_OK && format.WriteTo(&file) == VX_OK && format_chunk.End() == VX_OK &&
         data_chunk.Begin("vkdt", &file) == VX_OK;
  }
  if (!ok) {
    file.CloseFile();
    return VX_FAIL;
  }
  frame_size = channels * bits / 8;
  state = DOCAUDIO_WRITING;
  return VX_OK;
}

// Errors are sticky: after one failed or short write nothing more goes to the file, and each later
// call returns the failure. The buffer is emptied either way, so it cannot keep growing after an
// error.
kresult document_sampstreams::FlushPending() {
  if (pending.GetLength() == 0) return write_error;
  uint64_t put = 0;
  if (write_error == 0 && (file.Write(pending.GetData(), pending.GetLength(), &put) != VX_OK || put != pending.GetLength()))
    write_error = VX_FAIL;
  pending.Clear();
  return write_error;
}

// Success means the frame was collected, not that it is in the file; a later write failure shows
// up in a following call or in Close.
kresult document_sampstreams::WriteSampleFrame() {
  const int32_t bits = format.Bits();
  if (!valid_bits(bits) || state.load() != DOCAUDIO_WRITING) return VX_FAIL;
  const int32_t channels = format.Channels();
  uint8_t bytes[SAMPLE_FRAME_CHANNELS * 4];
  uint8_t* p = bytes;
  for (int32_t c = 0; c < channels && c < SAMPLE_FRAME_CHANNELS; ++c) {
    // Unsigned, so that the shifts only move bits. For 0x12345678, 32 bits store 78 56 34 12, 16
    // bits store 34 12 and 8 bits store 12.
    const uint32_t v = static_cast<uint32_t>(current.value[c]);
    if (bits == 32) {
      *p++ = static_cast<uint8_t>(v);
      *p++ = static_cast<uint8_t>(v >> 8);
      *p++ = static_cast<uint8_t>(v >> 16);
      *p++ = static_cast<uint8_t>(v >> 24);
    } else if (bits == 16) {
      *p++ = static_cast<uint8_t>(v >> 16);
      *p++ = static_cast<uint8_t>(v >> 24);
    } else {
      *p++ = static_cast<uint8_t>(v >> 24);
    }
  }
  if (pending.Write(bytes, static_cast<uint64_t>(p - bytes), nullptr) != VX_OK) write_error = VX_FAIL;
  // The result is not needed here because write_error keeps it for the next line. 16-bit stereo
  // has 4 bytes a frame, so a flush comes every 16,384 frames.
  if (pending.GetLength() >= kWriteChunk) FlushPending();
  if (write_error != 0) return VX_FAIL;
  ++frames_written;
  return VX_OK;
}

kresult document_sampstreams::Close() {
  SetOpenComplete(0);
  kresult result = K_OK;
  if (state.load() == DOCAUDIO_WRITING) {
    // The order matters: the remaining samples must be in the file before the data chunk ends, and
    // the inner data chunk must end before the root that encloses it.
    if (FlushPending() != 0) result = VX_FAIL;
    // A failed flush leaves the chunks unpatched: the file then does not parse.
    if (result == 0 && (data_chunk.End() != VX_OK || root_chunk.End() != VX_OK)) result = VX_FAIL;
  }
  state = DOCAUDIO_CLOSED;
  // The tree and data stream refer to the file, so they are dropped before it closes.
  ForgetReading();
  file.CloseFile();
  return result;
}

// ---- reading --------------------------------------------------------------------------------------

kresult document_sampstreams::OpenAudioFile(const char* path) {
  SetOpenComplete(0);
  if (!path || !*path) return VX_FAIL;
  Close();
  if (file.OpenRead(path) != VX_OK) return VX_FAIL;
  return OpenAudioStream(&file);
}

kresult document_sampstreams::OpenAudioStream(basestream* in) {
  SetOpenComplete(0);
  if (in == nullptr) return VX_FAIL;
  // OpenAudioFile has already closed the old document and opened file; closing again here would
  // shut the stream about to be parsed.
  if (in != &file) Close();
  // Repeated here so that parsing does not depend on the class having been registered first.
  register_container_chunk_id("vekA");
  ForgetReading();
  block_reads = 0;
  bool ok = tree.Parse(in) == VX_OK && std::strcmp(tree.GetTag(), "vekA") == 0;
  chunk64node* format_node = ok ? tree.FindChild("vkiA") : nullptr;
  data_node = ok ? tree.FindChild("vkdt") : nullptr;
  ok = format_node != nullptr && data_node != nullptr && !format_node->IsContainer() && !data_node->IsContainer();
  if (ok) {
    dynstring body;
    ok = format_node->GetBody(&body) == VX_OK;
    // Cleared so that a body shorter than 8 bytes cannot keep fields of the previous file; longer
    // bodies are cut to the 8 known bytes.
    format.Clear();
    if (ok) {
      const uint64_t n = body.GetLength() < sampstream_format::kSize ? body.GetLength() : sampstream_format::kSize;
      std::memcpy(format.Raw(), body.GetData(), n);
    }
  }
  const int32_t bits = format.Bits(), rate = format.Rate(), channels = format.Channels();
  ok = ok && valid_bits(bits) && rate >= SAMPSTREAM_MIN_RATE && rate <= SAMPSTREAM_MAX_RATE && channels >= 1 &&
       channels <= SAMPLE_FRAME_CHANNELS;
  if (ok) {
    frame_size = channels * bits / 8;
    data_size = data_node->GetBodySize();
    // A partial frame at the end is ignored: 10 bytes of 4-byte frames give 2 frames.
    frame_count = data_size / frame_size;
  }
  // A file without a whole frame cannot be opened.
  if (!ok || frame_count < 1) {
    Close();
    return VX_FAIL;
  }
  duration = frame_count * 1000000 / rate;
  data_stream = data_node->GetBodyStream();
  cached_first = cached_end = 0;
  last_read_end = -1;
  state = DOCAUDIO_READING;
  SetOpenComplete(1);
  return VX_OK;
}

// Fills the cache with up to a quarter second of frames starting at index, for example 12,000 at
// 48,000 Hz, fewer near the end. The lowest accepted rate of 400 still gives 100, so the requested
// frame is included.
kresult document_sampstreams::Reload(int64_t index) {
  const int32_t bits = format.Bits();
  if (!valid_bits(bits) || data_stream == nullptr) return VX_FAIL;
  // Emptied before the buffers are overwritten, so a failure below cannot leave old bounds over
  // new or partial data.
  cached_first = cached_end = 0;
  if (index < 0) index = 0;
  const int32_t channels = format.Channels();
  int64_t end = index + format.Rate() / 4;
  if (end > frame_count) end = frame_count;
  const int64_t k = end - index;
  if (k <= 0) return VX_FAIL;
  const uint64_t raw_bytes = static_cast<uint64_t>(k) * static_cast<uint64_t>(frame_size);
  if (raw_block.Reserve(raw_bytes) != VX_OK ||
      converted_block.Reserve(static_cast<uint64_t>(k) * static_cast<uint64_t>(channels) * 4) != VX_OK)
    return VX_FAIL;
  const int64_t offset = index * frame_size;
  // Sequential reading continues where the last block ended and needs no seek. The position is
  // forgotten before seeking, so a failed seek is not mistaken for a known position.
  if (offset != last_read_end) {
    last_read_end = -1;
    if (data_stream->Seek(offset, 0) != VX_OK) return VX_FAIL;
  }
  uint64_t got = 0;
  ++block_reads;
  if (data_stream->Read(raw_block.GetData(), raw_bytes, &got) != VX_OK || got != raw_bytes) {
    last_read_end = -1;
    return VX_FAIL;
  }
  last_read_end = offset + static_cast<int64_t>(raw_bytes);

  const uint8_t* src = raw_block.GetData();
  auto* dst = reinterpret_cast<int32_t*>(converted_block.GetData());
  const int64_t values = k * channels;
  for (int64_t i = 0; i < values; ++i) {
    uint32_t v;
    if (bits == 32) {
      v = static_cast<uint32_t>(src[0]) | static_cast<uint32_t>(src[1]) << 8 | static_cast<uint32_t>(src[2]) << 16 |
          static_cast<uint32_t>(src[3]) << 24;
      src += 4;
    } else if (bits == 16) {
      const uint32_t s = static_cast<uint32_t>(src[0]) | static_cast<uint32_t>(src[1]) << 8;
      // Filling both halves maps 0x7FFF to 0x7FFF7FFF, close to full scale, while the upper half
      // that WriteSampleFrame stores remains the original sample.
      v = s << 16 | s;
      src += 2;
    } else {
      // The byte in every byte of the value, as 16 bits fill both halves: its top byte reads back as written.
      const uint32_t s = src[0];
      v = s << 24 | s << 16 | s << 8 | s;
      src += 1;
    }
    dst[i] = static_cast<int32_t>(v);
  }
  cached_first = index;
  cached_end = end;
  return VX_OK;
}

// Copies the frame into current and returns that shared buffer, so the next call overwrites it.
// Only the file's channels are copied; further entries keep their earlier values. Null when not
// reading, out of range or after a failed read.
int32_t* document_sampstreams::GetSampleFrame(int64_t index) {
  if (state.load() != DOCAUDIO_READING || index < 0 || index >= frame_count) return nullptr;
  if (index < cached_first || index >= cached_end) {
    if (Reload(index) != 0 || index < cached_first || index >= cached_end) return nullptr;
  }
  const int32_t channels = format.Channels();
  const int32_t* src = reinterpret_cast<const int32_t*>(converted_block.GetData()) + (index - cached_first) * channels;
  std::memcpy(current.value, src, static_cast<size_t>(channels) * 4);
  return current.value;
}

int32_t* document_sampstreams::GetSampleFrameAt(int64_t time_us) {
  // Truncates to the frame already begun: at 48,000 Hz, 20 µs gives frame 0 and 21 µs gives frame
  // 1.
  return GetSampleFrame(static_cast<int64_t>(format.Rate()) * time_us / 1000000);
}

// Rate and channels come from format, which Create also fills, so they answer while writing too;
// duration and frame count stay 0 then.
int32_t document_sampstreams::SampleRate() { return format.Rate(); }
int32_t document_sampstreams::OutputSampleRate() { return format.Rate(); }
int32_t document_sampstreams::ChannelCount() { return format.Channels(); }
int32_t document_sampstreams::OutputChannelCount() { return format.Channels(); }
int64_t document_sampstreams::Duration() { return duration; }
int32_t document_sampstreams::FrameCount() { return static_cast<int32_t>(frame_count); }

object* document_sampstreams_factory() { return new (std::nothrow) document_sampstreams(); }

kresult register_document_sampstreams_class() {
  // The extensions are bound only once the class exists, so none can name a class that failed to
  // register.
  if (!register_class("document_sampstreams", "document_audio", document_sampstreams_factory)) return VX_FAIL;
  register_container_chunk_id("vekA");
  register_document_extension(".vekaudio", "document_sampstreams");
  register_audio_extension("document_sampstreams", ".vekwave", true, true);
  return VX_OK;
}
