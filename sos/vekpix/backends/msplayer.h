// msplayer: the platform player module: reads video and audio of every file the platform's media
// libraries (FFmpeg) can play, registered first so that it is the default reader of its extensions.
#pragma once
#include <cstdint>
#include <memory>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/backends/dsreader.h"
#include "sos/vekpix/media/wavio.h"

// Video frames come as a pixelimage of the media's size; audio as 16-bit PCM read one second at a time
// and converted to sample frames. It never writes.
class msplayer : public wavio {
 public:
  msplayer();
  ~msplayer() override;

  const char* GetClassName() const override;
  kresult Describe(dynstring* out) const override;
  // VX_OK or VX_FAIL; media shorter than one video frame (video) or one sample frame (audio) cannot be
  // opened.
  [[nodiscard]] kresult OpenVideo(const char* path) override;
  [[nodiscard]] kresult OpenAudio(const char* path) override;
  // Always VX_FAIL: nothing is written.
  [[nodiscard]] kresult Create(const char* path, int channels, int rate, int bits, int width, int height,
                 double fps) override;
  kresult Close() override;
  // The frame at the time (after a failed seek it still shows the previous picture); null without video.
  pixelimage* GetVideoFrame(int64_t time_us, dynstring* digest) override;
  // The picture decoded and converted straight into `into` (after a failed seek the picture decoded
  // before); a picture asked ahead is made on the reader's own thread, started at the first such ask.
  pixelimage* VideoFrameInto(int64_t time_us, dynstring* digest, pixelimage* into) override;
  void PrefetchVideoFrame(int64_t time_us, pixelimage* into) override;
  void SettleVideo() override;
  int32_t* NextSampleFrame() override;
  // The file's own rate: NextSampleFrame gives its frames one after another.
  int NextSampleFrameRate() override;
  // Never null while reading: silence where the audio cannot be read.
  int32_t* GetSampleFrameAt(int64_t time_us) override;
  void Rewind() override;
  // Video is there from the open to the close, whether or not the frame's pixels are kept meanwhile (a
  // time-line item frees them between renders).
  bool HasVideo() override;
  int VideoWidth() override;
  int VideoHeight() override;
  bool HasAudio() override;
  bool IsOpenForReading() override;
  bool IsSeekable() override;
  int AudioChannels() override;
  int AudioSampleRate() override;
  int64_t Duration() override;
  // The samples that reading the sound from its start met the end of the file after; -1 until then.
  int64_t SoundFramesHeld() override;
  double FramesPerSecond() override;
  [[nodiscard]] kresult WriteSampleFrame(const int32_t* frame) override;
  const char** WriteExtensions() override;
  const char** ReadExtensions() override;
  const char** WriteMimeTypes() override;
  const char** ReadMimeTypes() override;
  mmstreamio* SampleAccess() override;
  mmstreamio* CreateInstance() override;

  dsreader reader;
  // The length in whole seconds (truncated), kept for the callers that count in seconds; the exact
  // length beside it, which Duration answers.
  int32_t seconds = 0;
  int64_t duration_us = 0;
  int32_t block_index = -1;
  int64_t sample_counter = -999999999;
  bool sample_access = false;
  // The audio format in use is wavio's rate, channels and bits.

 private:
  // The sample frame `index` of second `second` (positioned path).
  int32_t* SampleInSecond(int64_t second, int64_t index);
  // VideoFrameInto's work, on whichever thread makes the picture.
  pixelimage* MakeFrameInto(int64_t time_us, pixelimage* into);
  // The picture asked ahead and the thread that makes it.
  struct ahead;
  std::unique_ptr<ahead> ahead_;
  // Sequential reading without sample access: the sample frames the length holds, and those delivered.
  int64_t sequential_total = 0;
  int64_t sequential_done = 0;
  // The video's size, as the open found it.
  int32_t video_width = 0;
  int32_t video_height = 0;
};

// Registers the prototype with the media registry (handed to it by install_vekpix_backends).
void register_msplayer_module();
