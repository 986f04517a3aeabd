// mmstreamio: the base of every media file module (reader or writer), and the module registry that finds
// modules by file extension, MIME type or name.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/media/media_node.h"
#include "sos/vekpix/stringdict.h"

class basestream;
class ownedarray;

// A module is one file format. Prototypes are registered once; lookups hand out new instances that
// are opened for reading (OpenVideo, OpenAudio) or create a file (Create). Instances are used by one
// thread at a time.
class mmstreamio : public media_node {
 public:
  mmstreamio();
  ~mmstreamio() override;

  const char* GetClassName() const override;
  // The root description and, with a path, the file's description.
  kresult Describe(dynstring* out) const override;

  // WriteSampleFrame(frame), then frame.
  int32_t* ProcessSampleFrame(int32_t* frame) override;
  pixelimage* GetVideoFrame(int64_t time_us, dynstring* digest) override;
  kresult PutVideoFrame(pixelimage* image) override;
  bool IsOpenForReading() override;

  // The picture at time_us written into `into`, which is allocated at the picture's size: into, or null
  // where GetVideoFrame gives none. Here GetVideoFrame's frame is copied; a reader that decodes writes
  // the picture straight into it. The caller may change into's pixels afterwards.
  virtual pixelimage* VideoFrameInto(int64_t time_us, dynstring* digest, pixelimage* into);
  // Asks ahead for the picture of a VideoFrameInto with the same time and image soon after: a reader
  // that decodes starts on it on a thread of its own, and nothing else may touch `into` until that
  // VideoFrameInto (or SettleVideo) returns. Nothing here.
  virtual void PrefetchVideoFrame(int64_t time_us, pixelimage* into);
  // Waits for a picture asked ahead to be finished, or drops it when it has not begun. Nothing here.
  virtual void SettleVideo();
  // Writing frames encoded apart, where EncodesApart says the codec allows it (its encoder changes
  // nothing but the image and its output): EncodeVideoFrame encodes image into image->encoded with the
  // stream's codec, on any thread and several images at once (VX_OK, or VX_FAIL when it fails);
  // PutEncodedVideoFrame then writes those bytes as the next frame, as PutVideoFrame does after
  // encoding. Without it PutVideoFrame takes the image. Here: not apart, and both VX_FAIL.
  virtual bool EncodesApart();
  virtual kresult EncodeVideoFrame(pixelimage* image);
  virtual kresult PutEncodedVideoFrame(pixelimage* image);

  virtual kresult Register();
  virtual kresult DumpStructure(dynstring* out);
  virtual bool HasAudio();
  [[nodiscard]] virtual kresult OpenVideo(const char* path);
  [[nodiscard]] virtual kresult OpenAudio(const char* path);
  virtual int32_t* GetSampleFrameAt(int64_t time_us);
  virtual int AudioChannels();
  virtual int AudioSampleRate();
  virtual int VideoWidth();
  virtual int VideoHeight();
  virtual double FramesPerSecond();
  virtual int64_t Duration();
  // Opens a new file: path, channels, sample rate, bits per sample, frame width and height (VX_OK for
  // audio only), frames per second.
  [[nodiscard]] virtual kresult Create(const char* path, int channels, int rate, int bits, int width, int height,
                         double fps);
  virtual kresult Close();
  // Why the file of a Create, a write or a Close failed: the error number (errno) of the first system
  // call on it that failed, 0 when none did or the module cannot tell (here: 0). It stays after Close,
  // until the module opens a file again.
  virtual int32_t FileError();
  virtual int64_t MinimumDuration();
  virtual int64_t MaximumDuration();
  // Null-terminated lists; extensions include the dot.
  virtual const char** WriteExtensions();
  virtual const char** ReadExtensions();
  virtual const char** WriteMimeTypes();
  virtual const char** ReadMimeTypes();
  [[nodiscard]] virtual kresult WriteSampleFrame(const int32_t* frame);
  virtual void OnThreadStart();
  // The module itself when it can fetch a sample at any time; null here.
  virtual mmstreamio* SampleAccess();
  virtual const char** VideoCodecs();
  // A new, closed object of the module's own class; the caller owns it.
  virtual mmstreamio* CreateInstance();
  // WriteAudioBuffer and the byte count it wrote (0 when it failed).
  [[nodiscard]] virtual int FlushAudio(basestream* out);
  // The buffered samples at out_bits (16 or 32) into out; sample_bytes is emptied. VX_OK or VX_FAIL.
  [[nodiscard]] virtual kresult WriteAudioBuffer(basestream* out);
  // The sample frames (at AudioSampleRate) that the file's sound holds, once the module has found it
  // from the data itself (a reading in order that met the end of the file, or an index of the sound's
  // chunks); -1 while it has not, and here. Duration may claim more: it may be a header's length.
  virtual int64_t SoundFramesHeld();
  // The frames a second that NextSampleFrame steps through: here AudioSampleRate, the file's own frames
  // one after another; a reader that steps through its file on the 48 kHz time base (the WAV reader)
  // answers MEDIA_SAMPLE_RATE. A consumer that places the frames in time goes by it.
  virtual int NextSampleFrameRate();

  void SetCodec(const char* fourcc_text);
  // PCM bytes at 8, 16 or 32 bits into full-scale values (decoded); VX_OK, or VX_FAIL for another depth or no
  // memory.
  [[nodiscard]] kresult DecodeSamples(const uint8_t* src, int bytes, int bits);
  // The next frame of the decoded values, or null at their end.
  int32_t* NextDecodedFrame(int channels);
  // The frame at value index start when the decoded values are the expected ones; else silence.
  int32_t* DecodedFrameAt(int start, int expected_count, int channels);

  int64_t frames_count = 0;
  dynstring path;
  int32_t state = 0;  // 0 closed, 2 reading, 3 writing
  int64_t read_position = 0;
  stringdict properties;
  dynstring codec;
  int32_t out_rate = 0, out_channels = 0, out_bits = 0;
  dynstring sample_bytes;
  dynstring convert_buffer;
  int32_t last_flush_bytes = 0;
  heapbuffer decoded;
  int32_t decoded_count = 0;
  int32_t decoded_index = 0;
};

// The registry. init_media_modules builds it once, in its fixed order.
void init_media_modules();
// Appends a prototype (not owned) and collects its extensions; VX_FAIL for null or no memory.
kresult register_media_module(mmstreamio* prototype);
void collect_media_extensions(mmstreamio* module);
void build_media_extension_lists();
const char** media_read_extensions();
const char** media_write_extensions();
// Every module's read extensions, separated by one blank; VX_FAIL when a write fails.
kresult append_media_read_extensions(basestream* out);
// A new instance for path (by extension, case folded), pushed into owner. module_name "*" tries every
// module and returns the first match (the others stay in owner); another non-empty name restricts the
// search to that module (ignoring case). Null when nothing matches.
mmstreamio* create_media_module(ownedarray* owner, const char* path, const char* module_name, bool for_writing);
mmstreamio* create_media_reader(ownedarray* owner, const char* path, const char* module_name);
mmstreamio* create_media_writer(ownedarray* owner, const char* path, const char* module_name);
// A reader opened for audio that can fetch samples at any time, or null.
mmstreamio* open_audio_file(ownedarray* owner, const char* path);
void notify_media_modules_thread_start();
void set_codec_description(const char* fourcc_text, const char* text);
int32_t get_codec_descriptions(stringdict* out);
// The registered prototypes, in order (for tests and listings).
int media_module_count();
mmstreamio* media_module_at(int index);

// The platform player (reading every format FFmpeg reads) comes first in the module order but lives in
// the back-end library above this one (sos/vekpix/backends): the program hands its registration
// function in before the registry is first used. VX_FAIL when the registry is built already (the call is
// then ignored), else VX_OK. Without it the registry has no platform player.
kresult set_platform_player_registration(void (*register_fn)());

// The modules' registration functions, called by init_media_modules in this order (after the platform
// player). A module whose format is not built yet registers nothing.
void register_vidimagio_module();
void register_vidimgseq_module();
void register_wavio_module();
void register_aviio_module();
void register_gifvideo_module();
void register_oggio_module();
