// document_sampstreams: the system's own uncompressed sample-stream files (".vekaudio", ".vekwave"): a
// "vekA" chunk tree with a "vkiA" format chunk and a "vkdt" chunk of interleaved samples.
#pragma once
#include <cstdint>

#include "plugin/vekaudio/document_audio.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/media/binstruct.h"
#include "sos/vekpix/media/chunk64node.h"
#include "sos/vekpix/media/chunk64writer.h"

class basestream;

// Limits of the format.
constexpr int32_t SAMPSTREAM_MIN_RATE = 400;
constexpr int32_t SAMPSTREAM_MAX_RATE = 256000;

// The 8-byte body of "vkiA": sample rate (uint32), channels (uint16), bits per sample (uint16).
class sampstream_format : public binstruct {
 public:
  static constexpr int32_t kSize = 8;
  sampstream_format() { Bind(bytes_, kSize); }
  void Set(int32_t rate, int32_t channels, int32_t bits) {
    SetLE32(0, rate);
    SetLE16(4, static_cast<int16_t>(channels));
    SetLE16(6, static_cast<int16_t>(bits));
  }
  int32_t Rate() const { return GetLE32(0); }
  int32_t Channels() const { return GetLE16(4); }  // signed, as the reader checks it
  int32_t Bits() const { return static_cast<uint16_t>(GetLE16(6)); }

 private:
  uint8_t bytes_[kSize] = {};
};

// Samples are signed little-endian integers from the full-scale 32-bit values: 32 bits as they are, 16
// bits their high half, 8 bits their top byte. Reading converts a quarter second of frames at a time.
class document_sampstreams : public document_audio {
 public:
  using base = document_audio;
  document_sampstreams();
  ~document_sampstreams() override;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;

  // K_FAIL for an empty path, channels outside K_FAIL..16, a rate outside 400..256,000 or bits other than 8,
  // 16 and 32, or when the file cannot be begun.
  [[nodiscard]] kresult Create(const char* path, int32_t channels, int32_t rate, int32_t bits) override;
  // The current frame in the file's depth; K_FAIL when not writing, for another depth, or a write error.
  [[nodiscard]] kresult WriteSampleFrame() override;
  // Finishes a file being written (both chunk sizes patched); K_FAIL when that fails.
  kresult Close() override;
  [[nodiscard]] kresult OpenAudioFile(const char* path) override;
  int32_t* GetSampleFrame(int64_t index) override;
  int32_t* GetSampleFrameAt(int64_t time_us) override;
  int32_t SampleRate() override;
  int32_t OutputSampleRate() override;
  int32_t ChannelCount() override;
  int32_t OutputChannelCount() override;
  int64_t Duration() override;
  int32_t FrameCount() override;

  // OpenAudioFile over a stream that stays the caller's and must outlive the reading (memory input).
  [[nodiscard]] kresult OpenAudioStream(basestream* in);
  int64_t FrameCount64() const { return frame_count; }
  int32_t FrameSize() const { return frame_size; }
  // Blocks read from the file since the last open (for tests of the block cache).
  int64_t BlockReads() const { return block_reads; }

  fdstream file;
  chunk64writer format_chunk, root_chunk, data_chunk;
  sampstream_format format;
  chunk64node tree;
  chunk64node* data_node = nullptr;
  basestream* data_stream = nullptr;
  int64_t data_size = 0;
  int64_t frame_count = 0;
  int64_t duration = 0;
  int32_t frame_size = 0;
  heapbuffer raw_block;
  heapbuffer converted_block;
  int64_t last_read_end = -1;
  int64_t cached_first = 0;
  int64_t cached_end = 0;

 private:
  kresult Reload(int64_t index);
  kresult FlushPending();
  void ForgetReading();

  dynstring pending;  // written samples not yet in the file
  kresult write_error = VX_OK;
  int64_t block_reads = 0;
};

object* document_sampstreams_factory();
kresult register_document_sampstreams_class();
