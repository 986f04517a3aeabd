// wavio: the media module that reads and writes RIFF WAVE files of PCM audio (16- and 32-bit, float read).
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/media/binstruct_waveformatex.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/media/riffnode.h"
#include "sos/vekpix/media/riffwriter.h"

// Largest sample rate a file may declare; larger ones are refused as damaged.
constexpr int32_t WAV_MAX_RATE = 1000000;
// A written RIFF file stays below this size, keeping room for the closing chunks and the INFO list.
constexpr uint64_t RIFF_FILE_LIMIT = 0xFFFFFFFFull - 0x10000;

// Reading converts one second of frames at a time and serves any sample index from it; writing buffers
// up to 64 KiB of samples between file writes. Every reader works over any stream (OpenAudioStream), so
// memory input needs no file.
class wavio : public mmstreamio {
 public:
  wavio();
  ~wavio() override;

  const char* GetClassName() const override;
  kresult Describe(dynstring* out) const override;
  void Rewind() override;
  int ChannelCount() override;
  int32_t* NextSampleFrame() override;
  // MEDIA_SAMPLE_RATE: NextSampleFrame steps through the file on the 48 kHz time base.
  int NextSampleFrameRate() override;
  bool IsSeekable() override;
  kresult DumpStructure(dynstring* out) override;
  bool HasAudio() override;
  // VX_OK; VX_BADARG for an empty path; VX_END for an unsupported or damaged format; the file and RIFF
  // errors.
  [[nodiscard]] kresult OpenAudio(const char* path) override;
  int32_t* GetSampleFrameAt(int64_t time_us) override;
  int AudioChannels() override;
  int AudioSampleRate() override;
  int64_t Duration() override;
  // VX_OK; VX_BADARG for an empty path or a channel count outside VX_FAIL..16 or bits other than 16 and
  // VX_BADARG; VX_NOMEM without memory; the file's error.
  [[nodiscard]] kresult Create(const char* path, int channels, int rate, int bits, int width, int height,
                 double fps) override;
  // Finishes a file being written; VX_OK, or the first write error of the file.
  kresult Close() override;
  // The file's own error (fdstream::GetError).
  int32_t FileError() override;
  const char** WriteExtensions() override;
  const char** ReadExtensions() override;
  const char** WriteMimeTypes() override;
  const char** ReadMimeTypes() override;
  // VX_OK; VX_FAIL when a buffer flush fails; MEDIA_TOO_LARGE when the file would pass the RIFF size limit.
  [[nodiscard]] kresult WriteSampleFrame(const int32_t* frame) override;
  // count frames of OutChannels() values each, one after another: the same bytes, flushes, results and
  // errors as count WriteSampleFrame calls, with a run of frames taken at once.
  [[nodiscard]] kresult WriteSampleFrames(const int32_t* frames, int64_t count);
  mmstreamio* SampleAccess() override;
  mmstreamio* CreateInstance() override;

  // OpenAudio over a stream that stays the caller's and must outlive the reading.
  [[nodiscard]] kresult OpenAudioStream(basestream* in);
  int OutChannels() const { return out_channels; }
  int OutSampleRate() const { return out_rate != 0 ? out_rate : MEDIA_SAMPLE_RATE; }
  int64_t FrameCount() const { return state == 2 ? frame_count : 0; }
  int32_t* GetSampleFrame(int64_t index);
  // The frames from index on that the loaded block holds, straight from it: channels 32-bit samples
  // per frame, *count frames (at least 1), valid until the next read. Null as GetSampleFrame.
  const int32_t* GetSampleFrames(int64_t index, int64_t* count);
  // The next count frames exactly as count NextSampleFrame calls give them (the same file frames, past
  // the end the last frame read), each channel into its own row: planes[c][0..count) for c below
  // AudioChannels(). A run within a loaded block is converted at once. The number of frames (count, or
  // 0 when no WAV file is open or an argument is bad). A derived reader whose samples come from another
  // container (aviio, msplayer) reads no WAV data: 0, its frames come through NextSampleFrame.
  int32_t NextSampleFrames(int32_t* const* planes, int32_t count);

  riffwriter riff_chunk, data_chunk;
  riffnode tree;
  binstruct_waveformatex format;
  fdstream file;
  riffnode* riff_item = nullptr;
  riffnode* format_item = nullptr;
  riffnode* data_item = nullptr;
  heapbuffer block_bytes;
  heapbuffer block_samples;
  int32_t bits = 0, channels = 0, rate = 0, block_align = 0;
  int32_t format_tag = 0;  // the sample format: 1 integer, 3 float (from an extensible header's sub-format)
  int32_t frame_count = 0;
  int32_t frame_bytes = 0;
  int32_t frame_stride = 0;
  int64_t data_size = 0;  // bytes of samples present in the file
  int32_t loaded_start = 2147483647, loaded_end = -2147483648;
  int64_t last_offset = -1;
  kresult write_error = VX_OK;  // first error met while writing
  int64_t write_position = 0;  // file position after the last write that was checked

 protected:
  // Whether the file would pass the RIFF size limit once the buffered samples and more bytes reach it,
  // counted from write_position (no system call).
  bool WouldPassLimit(uint64_t more);
  // write_position from the file.
  void NoteWritePosition();

 private:
  [[nodiscard]] kresult LoadBlock(int64_t index);
  [[nodiscard]] kresult ParseWave(basestream* in);
};
