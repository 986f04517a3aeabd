// aviio: the media module that writes AVI files: one video stream through the frame codec of its FourCC,
// optional 16-bit PCM audio interleaved one chunk per frame, an "idx1" index and an INFO list.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/avifile.h"
#include "sos/vekpix/media/binstruct_avimainheader.h"
#include "sos/vekpix/media/binstruct_avistreamheader.h"
#include "sos/vekpix/media/binstruct_bitmapinfoheader.h"
#include "sos/vekpix/media/binstruct_idx1entry.h"
#include "sos/vekpix/media/binstruct_waveformatex.h"
#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/media/wavio.h"

// The codec is chosen with SetCodec and the properties ("JPEGQuality", the INFO keys) are set between
// making the instance and Create. For reading, OpenVideo or OpenAudio parses the whole file once; frames
// are then read chunk by chunk by their known place, audio chunk by chunk through their sample spans.
class aviio : public wavio {
 public:
  aviio();
  ~aviio() override;

  const char* GetClassName() const override;
  kresult Describe(dynstring* out) const override;
  // VX_OK; VX_BADARG for a width or height below 2 (below 4 for planar YUV), fps outside VX_FAIL..100 or an
  // empty path; VX_FAIL when the file cannot be opened or its header cannot be written. bits is not used:
  // audio is 16-bit.
  [[nodiscard]] kresult Create(const char* path, int channels, int rate, int bits, int width, int height,
                 double fps) override;
  // Encodes and writes one frame and the audio buffered since the last one. VX_OK; VX_FAIL when the writer is
  // not open, the image is null or not of the created size, the encoder fails or a write fails (nothing of
  // the frame is counted then, and every later frame fails too); MEDIA_TOO_LARGE when the file would
  // pass 4 GiB.
  kresult PutVideoFrame(pixelimage* image) override;
  // Apart for the JPEG and PNG codecs (their encoders read the quality of the stream's format only).
  bool EncodesApart() override;
  kresult EncodeVideoFrame(pixelimage* image) override;
  kresult PutEncodedVideoFrame(pixelimage* image) override;
  // Buffers the frame's first out_channels values until the next video frame; VX_FAIL when the buffer cannot
  // grow, MEDIA_TOO_LARGE when the file would pass 4 GiB. Without an audio stream only counts it.
  [[nodiscard]] kresult WriteSampleFrame(const int32_t* frame) override;
  // Finishes the file: last audio, index, header lengths, INFO list. VX_OK, or the first write error.
  kresult Close() override;
  // Reading (aviio_read.cpp). Each open parses the file anew; VX_OK or VX_FAIL.
  [[nodiscard]] kresult OpenVideo(const char* path) override;
  [[nodiscard]] kresult OpenAudio(const char* path) override;
  // The frame of the stream's chunk at time_us / microseconds per frame, clamped to the chunks; null
  // when the chunk cannot be read or decoded (the digest is not used).
  pixelimage* GetVideoFrame(int64_t time_us, dynstring* digest) override;
  int32_t* GetSampleFrameAt(int64_t time_us) override;
  int32_t* NextSampleFrame() override;
  // The stream's own rate: NextSampleFrame gives its frames one after another.
  int NextSampleFrameRate() override;
  void Rewind() override;
  bool HasVideo() override;
  bool HasAudio() override;
  int AudioChannels() override;
  int AudioSampleRate() override;
  double FramesPerSecond() override;
  int64_t Duration() override;
  // Opened for audio: where the last chunk of the sound ends (0 without one), by the chunk list; else -1.
  int64_t SoundFramesHeld() override;
  // The sample frame at a sample index of the audio stream; null outside its chunks or when a chunk
  // cannot be read or converted.
  int32_t* GetSampleFrame(int64_t index);
  const char** WriteExtensions() override;
  const char** ReadExtensions() override;
  const char** WriteMimeTypes() override;
  const char** ReadMimeTypes() override;
  const char** VideoCodecs() override;
  mmstreamio* SampleAccess() override;
  mmstreamio* CreateInstance() override;

  virtual kresult DumpAviStructure(dynstring* out);
  // "00dc" for the compressed codecs (mjpg, mpng, mvjp), else "00db".
  virtual const char* VideoChunkId();
  // The FourCC of the codec text: MJPG, MPNG, MVJP, or IYUV for anything else.
  virtual fourcc CodecFourcc(bool upper);
  // Largest frame: w × h × 3, halved for planar YUV.
  virtual int FrameSizeBytes(int width, int height);

  binstruct_avimainheader main_header;
  binstruct_avistreamheader video_header, audio_header;
  binstruct_bitmapinfoheader video_format;
  binstruct_waveformatex audio_format;
  riffwriter avih_chunk, video_strh_chunk, audio_strh_chunk, movi_chunk;
  binstruct_idx1entry index;
  int32_t stream_count = 0;
  bool has_audio = false;
  int32_t video_frames = 0;
  int64_t movi_position = 0;
  int32_t frame_width = 0, frame_height = 0;  // the size of the images the writer takes

  // Reading.
  avifile avi;
  binstruct_avistreamheader* reading = nullptr;  // the stream being read
  double frames_per_second = 0.0;
  int64_t duration = 0;
  int64_t sample_counter = -999999999;  // nothing delivered yet
  int32_t audio_channels = 0, audio_rate = 0, audio_bits = 0;
  int32_t expected_count = 0;
  int32_t loaded_chunk = -1;  // the data chunk whose samples are converted, or -1
  int32_t last_hit = -1;      // its place in the stream's chunk list
  heapbuffer chunk_data;  // the loaded audio chunk's bytes
  bool top_down = false;  // an uncompressed frame stored top row first (negative height)
  binstruct_bitmapinfoheader decode_format;

 private:
  [[nodiscard]] kresult WriteWaitingAudio();
  // Writes an encoded frame and the audio buffered since the last one (PutVideoFrame's writing).
  kresult WriteVideoChunk(const uint8_t* data, int size);
  void CloseReading();
  // The chunk's body (data points into into); VX_NOTFOUND when the index proved wrong and the file was
  // opened again with every chunk header read (the caller asks again).
  [[nodiscard]] kresult ReadChunk(int32_t data_index, heapbuffer* into, const uint8_t** data, int32_t* size);
  [[nodiscard]] kresult OpenVideoFile(const char* path, bool walk);
  [[nodiscard]] kresult OpenAudioFile(const char* path, bool walk);
  // Opens the file being read again, listing its chunks by reading every header; the audio position
  // is kept. False when it cannot be opened again (nothing is open then).
  bool ReopenWalking();
  // Lists the chunks of the file being read, and the video duration that counts them.
  void Settle();
  bool settled_ = true;
  bool WouldPassLimit(uint64_t chunk_bytes, int new_entries);
};

// The stream rate and scale of a frame rate: whole rates as rate / 1, the NTSC rates (29.97, 23.976,
// 59.94 …) as n × 1000 / 1001, any other rate in thousandths.
void avi_rate_and_scale(double fps, uint32_t* rate, uint32_t* scale);
