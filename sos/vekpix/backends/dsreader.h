// dsreader: the platform media streams of one file through FFmpeg: a video stream rendered into a
// pixelimage (with a surface over its pixels) and an audio stream delivered as 16-bit PCM one second at a
// time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/platform/ddsurface.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

// FFmpeg's handles, each released by its own free function.
struct av_deleter {
  void operator()(AVFormatContext* p) const;
  void operator()(AVCodecContext* p) const;
  void operator()(AVFrame* p) const;
  void operator()(AVPacket* p) const;
  void operator()(SwsContext* p) const;
  void operator()(SwrContext* p) const;
};
template <class T>
using av_handle = std::unique_ptr<T, av_deleter>;

// The two kinds are opened as two independent demuxers of the same file, so that positioning one never
// moves the other. Used by one thread at a time.
class dsreader {
 public:
  dsreader();
  ~dsreader();
  dsreader(const dsreader&) = delete;
  dsreader& operator=(const dsreader&) = delete;

  // VX_OK when at least one of the requested streams works, else VX_FAIL (everything released).
  [[nodiscard]] kresult Open(const char* path, bool audio, bool video);
  // The frame shown at us microseconds (the first frame before the start, the last after the end), or null.
  // The picture is converted into `into` (the reader's own image when null), at that image's size; it is
  // converted again only when the frame shown changes, the target changes or ForgetConversion was called.
  // A frame reached by reading on is reached without decoding the frames between when every frame of
  // the stream stands on its own; otherwise no more than the frames from the keyframe before the time
  // are decoded.
  pixelimage* SeekVideo(int64_t us, pixelimage* into = nullptr);
  // into no longer holds what was converted into it (its pixels were freed or are written by others).
  void ForgetConversion(const pixelimage* into) {
    if (converted_into_ == into) converted_into_ = nullptr;
    if (picture_in_ == into) picture_in_ = nullptr;
  }
  // The frame decoded last (the frame shown, or one decoded before a seek that failed) converted into
  // into: into, or null when nothing was decoded.
  pixelimage* ConvertHeld(pixelimage* into);
  // Whether into holds a picture of the stream: the frame shown, or one shown before a seek that failed.
  bool HoldsPicture(const pixelimage* into) const { return into != nullptr && picture_in_ == into; }
  // Video stream operations (for tests): demuxer repositionings and frames decoded.
  int32_t video_seeks = 0, video_decodes = 0;
  // The next second of audio (silence where the stream has ended) and its byte count; null at the end.
  uint8_t* ReadAudioBlock(int* size);
  // The second of audio that starts at seconds; null when positioning fails or nothing is left.
  uint8_t* SeekAudio(int seconds, int* size);
  // Puts the audio stream back at its start; VX_OK or VX_FAIL.
  kresult RewindAudio();
  // The output samples that reading the audio from its start gave before the demuxer met the end of the
  // file; -1 while no such reading has got there (one that stopped at a sample that would not decode
  // does not count: a later part may still be reached).
  int64_t SoundEnd() const { return start_read_drained_ ? start_read_end_ : -1; }
  // Releases every context, the surface, the image and the buffer; zeroes every member. VX_FAIL.
  kresult ReleaseAll();

  heapbuffer audio_buffer;  // one second of audio
  pixelimage image;
  ddsurface surface;
  // The audio format delivered (PCM, tag 1): channels, rate, bits, block align, bytes per second.
  int32_t format_tag = 0, channels = 0, rate = 0, bits = 0, block_align = 0, avg_bytes_per_sec = 0;
  int64_t frame_time = 0;  // 100-ns units; 0 when unknown
  int32_t width = 0, height = 0;
  double video_duration = 0.0, audio_duration = 0.0;  // seconds
  bool has_video = false, has_audio = false;
  bool audio_seekable = false;  // the audio can be positioned (sample-accurate access)
  int32_t audio_seeks = 0;      // demuxer repositionings of the audio stream (for tests)
  int32_t audio_opens = 0;      // demuxers opened for the audio stream, the first and every restart (for tests)
  int32_t audio_seek_tries = 0;  // positioned reads of a second not next in order, done or failed (for tests)

 private:
  [[nodiscard]] kresult OpenVideo(const char* path);
  [[nodiscard]] kresult OpenAudio(const char* path);
  void ReleaseVideo();
  void ReleaseAudio();
  // Decodes until the frame held covers target (stream time base); VX_OK with a frame, VX_FAIL without.
  [[nodiscard]] kresult DecodeVideoUntil(int64_t target);
  // Whether the frame at target (after the frame held) is reached sooner by decoding on than by seeking.
  bool DecodeOnReaches(int64_t target) const;
  // The next packet of the video stream into video_packet_: 0, or a negative code at the end. In a
  // stream of frames that stand alone, a packet that the packet after it shows ends before target is
  // passed over without being decoded.
  int NextVideoPacket(int64_t target);
  // Forgets the packet read ahead (the demuxer is positioned anew).
  void DropLookahead();
  kresult ConvertShownFrame(pixelimage* into);
  // Decodes the next audio frame into pending; VX_OK, or VX_FAIL at the end or on failure.
  [[nodiscard]] kresult DecodeAudioFrame();
  // The output sample index of a decoded frame's first sample from its time, counted the way reading
  // from the start counts; -1 when the frame has no time.
  int64_t PlaceAudioFrame(int64_t pts, int64_t count) const;
  // Positions at stream time at_us and drops to output sample target, placing each frame by its time.
  // 0 when the target was reached, 1 when the demuxer landed past it, 2 when the stream cannot be
  // positioned or its times cannot place the samples, -1 at the end or on failure.
  int32_t PositionAudio(int64_t at_us, int64_t target);
  // Opens the audio stream afresh, as for the first reading; VX_OK or VX_FAIL (the stream is then closed).
  kresult RestartAudio();
  kresult FillBlock(int* size);

  av_handle<AVFormatContext> video_input_;
  av_handle<AVCodecContext> video_codec_;
  av_handle<SwsContext> scaler_;
  av_handle<AVFrame> shown_;
  av_handle<AVFrame> scratch_frame_;
  av_handle<AVPacket> video_packet_;
  av_handle<AVPacket> lookahead_packet_;  // read, not yet decoded nor passed over
  bool lookahead_valid_ = false;
  const pixelimage* converted_into_ = nullptr;  // the image holding the frame shown, converted
  const pixelimage* picture_in_ = nullptr;      // the image holding the frame converted last
  int video_index_ = -1;
  bool intra_only_ = false;  // every frame is a keyframe: a frame is decoded from its own packet alone
  bool indexed_ = false;     // the container indexes its frames: a seek lands on the keyframe asked for
  int64_t shown_pts_ = 0, shown_end_ = 0, default_frame_ticks_ = 1, video_start_ = 0;
  bool have_shown_ = false, video_draining_ = false, video_ended_ = false;

  av_handle<AVFormatContext> audio_input_;
  av_handle<AVCodecContext> audio_codec_;
  av_handle<SwrContext> resampler_;
  int resampled_format_ = -1, resampled_rate_ = 0, resampled_channels_ = 0;  // the input it was made for
  av_handle<AVFrame> audio_frame_;
  av_handle<AVPacket> audio_packet_;
  int audio_index_ = -1;
  int64_t audio_start_ = 0;      // stream start in its time base
  int64_t audio_position_ = 0;   // output samples delivered or dropped so far
  int64_t pending_first_ = -1;   // output sample index of the first pending sample (-1 unknown)
  // Time of the first frame decoded from the start (output sample 0) and its sample count; the
  // frames after it follow on a grid of whole frames when the time base is coarser than a sample.
  int64_t audio_origin_ = 0, first_frame_samples_ = 0;
  bool origin_known_ = false;
  int64_t last_pts_ = 0, last_count_ = 0;  // time and sample count of the frame decoded last
  int64_t audio_preroll_us_ = 500000;      // how far before the wanted second a seek lands
  // The output samples that reading from the start gives before the stream ends (-1 while unknown), and
  // whether the stream is being read from its start without a seek: a positioned read that could only
  // decode from the start is refused at once where that reading ended before it, instead of opening the
  // stream again to find out once more.
  int64_t start_read_end_ = -1;
  bool start_read_drained_ = false;  // that reading ended at the end of the file
  bool reading_from_start_ = false;
  std::string audio_path_;
  bool audio_draining_ = false, audio_ended_ = false;
  std::vector<uint8_t> pending_;  // converted samples not yet in a block
  size_t pending_at_ = 0;
  std::vector<uint8_t> convert_;
};
