// msplayer: the platform player module: reads video and audio of every file the platform's media
// libraries (FFmpeg) can play, registered first so that it is the default reader of its extensions.
#include "sos/vekpix/backends/msplayer.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <stop_token>

#include "sos/ktext/kresult.h"
#include "sos/ktext/worker.h"

namespace {

const char* kExtensions[] = {".avi", ".mp3", ".mpeg", ".mpg", ".aiff", ".aif", ".snd", ".au", ".wma",
                             ".wmv", ".asf", ".tif", ".tiff", ".3gp", ".3g2", ".mov", nullptr};
const char* kMimeTypes[] = {"video/ms-avi", nullptr};
const char* kNone[] = {nullptr};
constexpr int64_t kNothingDelivered = -999999999;
constexpr double kLongestSeconds = 2147483647.0;

// A length the libraries report in seconds, truncated to whole seconds; an unknown or absurd length is
// 0, or the longest a second count holds.
int32_t whole_seconds(double seconds) {
  if (!(seconds > 0)) return 0;
  return seconds >= kLongestSeconds ? 2147483647 : static_cast<int32_t>(seconds);
}

// The same length in whole microseconds, rounded, within the same bounds.
int64_t whole_microseconds(double seconds) {
  if (!(seconds > 0)) return 0;
  return std::llround(std::min(seconds, kLongestSeconds) * 1e6);
}

}  // namespace

// One picture asked ahead: asked (not begun), being made, or made (its result kept until it is taken).
struct msplayer::ahead {
  worker thread;
  std::mutex lock;
  std::condition_variable made;
  bool asked = false, busy = false, have_result = false;
  int64_t time = 0;
  pixelimage* into = nullptr;
  pixelimage* result = nullptr;

  bool Matches(int64_t t, const pixelimage* image) const { return time == t && into == image; }
  // Under the lock: waits while a picture is being made.
  void WaitIdle(std::unique_lock<std::mutex>& hold) {
    made.wait(hold, [this] { return !busy; });
  }
};

msplayer::msplayer() = default;

msplayer::~msplayer() {
  msplayer::Close();
  if (ahead_) (void)ahead_->thread.Stop();
}

const char* msplayer::GetClassName() const { return "msplayer"; }

kresult msplayer::Describe(dynstring* out) const {
  if (out == nullptr) return VX_BADARG;
  auto* self = const_cast<msplayer*>(this);
  char line[160];
  if (self->HasAudio()) {
    snprintf(line, sizeof line, "Audio Channels: %d\nAudio Sample Rate: %d\n", self->AudioChannels(),
             self->AudioSampleRate());
  } else if (self->HasVideo()) {
    snprintf(line, sizeof line, "Width: %d\nHeight: %d\nFrames per Second: %g\n", self->frame.width,
             self->frame.height, self->FramesPerSecond());
  } else {
    return self->DumpStructure(out);
  }
  return out->Write(line, strlen(line), nullptr);
}

kresult msplayer::OpenVideo(const char* file_path) {
  Close();
  if (reader.Open(file_path, false, true) != 0 || !reader.has_video) return Close();
  // Nothing is decoded yet: the first frame asked for is the first decoded, so that a clip opened
  // in its middle costs one seek. Pictures are converted straight into the frame handed out.
  if (frame.Allocate(reader.image.width, reader.image.height) != VX_OK) return Close();
  video_width = frame.width;
  video_height = frame.height;
  seconds = whole_seconds(reader.video_duration);
  duration_us = whole_microseconds(reader.video_duration);
  // At least one frame long (any length when the frame time is unknown).
  const int64_t frame_us = reader.frame_time > 0 ? reader.frame_time / 10 : 1;
  if (duration_us < frame_us) return Close();
  path.SetText(file_path);
  state = 2;
  return VX_OK;
}

kresult msplayer::OpenAudio(const char* file_path) {
  Close();
  if (reader.Open(file_path, true, false) != 0 || !reader.has_audio) return Close();
  channels = reader.channels;
  bits = reader.bits;
  rate = reader.rate;
  if (channels <= 0 || bits == 0 || rate <= 0) return Close();
  seconds = whole_seconds(reader.audio_duration);
  duration_us = whole_microseconds(reader.audio_duration);
  // The sample frames in that length; at least one.
  sequential_total = std::llround(static_cast<double>(duration_us) / 1e6 * rate);
  if (sequential_total < 1) return Close();
  sequential_done = 0;
  path.SetText(file_path);
  block_index = -1;
  sample_counter = kNothingDelivered;
  state = 2;
  sample_access = HasAudio();
  return VX_OK;
}

kresult msplayer::Create(const char*, int, int, int, int, int, double) {
  Close();
  return VX_FAIL;
}

kresult msplayer::Close() {
  SettleVideo();
  reader.ReleaseAll();
  sample_access = false;
  seconds = 0;
  duration_us = 0;
  sequential_total = sequential_done = 0;
  block_index = -1;
  sample_counter = kNothingDelivered;
  channels = bits = rate = 0;
  decoded_count = decoded_index = 0;
  frame.Free();
  video_width = video_height = 0;
  state = 0;
  return VX_FAIL;
}

pixelimage* msplayer::GetVideoFrame(int64_t time_us, dynstring*) {
  if (!HasVideo()) return nullptr;
  SettleVideo();
  if (frame.width != video_width || frame.height != video_height) {
    // Freed since the last frame (a time-line item frees it between renders): converted anew.
    reader.ForgetConversion(&frame);
    if (frame.Allocate(video_width, video_height) != VX_OK) return nullptr;
  }
  if (reader.SeekVideo(time_us, &frame) != nullptr) return &frame;
  // After a failed seek the frame still shows the picture before; without one, the first frame.
  if (reader.HoldsPicture(&frame) || reader.SeekVideo(0, &frame) != nullptr) return &frame;
  frame.Free();
  return nullptr;
}

pixelimage* msplayer::MakeFrameInto(int64_t time_us, pixelimage* into) {
  if (into->Allocate(video_width, video_height) != VX_OK) return nullptr;
  reader.ForgetConversion(into);  // the caller may have changed its pixels since
  if (reader.SeekVideo(time_us, into) != nullptr || reader.ConvertHeld(into) != nullptr ||
      reader.SeekVideo(0, into) != nullptr)
    return into;
  return nullptr;
}

pixelimage* msplayer::VideoFrameInto(int64_t time_us, dynstring*, pixelimage* into) {
  if (ahead_) {
    std::unique_lock<std::mutex> hold(ahead_->lock);
    ahead_->WaitIdle(hold);
    const bool mine = ahead_->have_result && ahead_->Matches(time_us, into);
    pixelimage* result = ahead_->result;
    // A picture asked but not begun is made here at once.
    ahead_->asked = ahead_->have_result = false;
    if (mine) return result;
  }
  if (!HasVideo() || into == nullptr) return nullptr;
  return MakeFrameInto(time_us, into);
}

void msplayer::PrefetchVideoFrame(int64_t time_us, pixelimage* into) {
  if (!HasVideo() || into == nullptr) return;
  if (!ahead_) {
    ahead_.reset(new (std::nothrow) ahead());
    if (!ahead_) return;
    ahead* a = ahead_.get();
    const kresult started = a->thread.Start([this, a](std::stop_token stop) {
      notify_media_modules_thread_start();
      for (;;) {
        std::unique_lock<std::mutex> hold(a->lock);
        if (!a->asked) {
          hold.unlock();
          if (a->thread.Wait(stop, worker::kUntilWoken)) return;
          continue;
        }
        a->asked = false;
        a->busy = true;
        const int64_t t = a->time;
        pixelimage* into_image = a->into;
        hold.unlock();
        pixelimage* result = HasVideo() ? MakeFrameInto(t, into_image) : nullptr;
        hold.lock();
        a->result = result;
        a->have_result = true;
        a->busy = false;
        a->made.notify_all();
      }
    });
    if (started != K_OK) {
      ahead_.reset();
      return;
    }
  }
  {
    std::unique_lock<std::mutex> hold(ahead_->lock);
    if ((ahead_->asked || ahead_->busy || ahead_->have_result) && ahead_->Matches(time_us, into)) return;
    ahead_->WaitIdle(hold);
    ahead_->time = time_us;
    ahead_->into = into;
    ahead_->asked = true;
    ahead_->have_result = false;
  }
  ahead_->thread.Wake();
}

void msplayer::SettleVideo() {
  if (!ahead_) return;
  std::unique_lock<std::mutex> hold(ahead_->lock);
  ahead_->asked = false;
  ahead_->WaitIdle(hold);
  ahead_->have_result = false;
}

int32_t* msplayer::SampleInSecond(int64_t second, int64_t index) {
  if (second != block_index) {
    int size = 0;
    const uint8_t* block = second >= 0 && second <= 2147483647 ? reader.SeekAudio(static_cast<int>(second), &size) : nullptr;
    if (block == nullptr || DecodeSamples(block, size, bits) != 0) {
      // Nothing usable for this second: silence for every frame of it, until another second is asked
      // for (asking the reader again for each frame would position, or even open, the stream again for
      // each one).
      block_index = second >= 0 && second <= 2147483647 ? static_cast<int32_t>(second) : -1;
      decoded_count = decoded_index = 0;
      for (int i = 0; i < channels && i < SAMPLE_FRAME_CHANNELS; ++i) current_sample.value[i] = 0;
      return current_sample.value;
    }
    block_index = static_cast<int32_t>(second);
  }
  return DecodedFrameAt(static_cast<int>(channels * index), rate * channels, channels);
}

int32_t* msplayer::GetSampleFrameAt(int64_t time_us) {
  if (state != 2) return nullptr;
  const int64_t second = time_us / 1000000, rest = time_us % 1000000;
  return SampleInSecond(second, rate * rest / 1000000);
}

int32_t* msplayer::NextSampleFrame() {
  if (!IsOpenForReading()) return nullptr;
  if (sample_access) {
    // Counted in samples, not through a time: rates that do not divide a second evenly would repeat
    // samples on the way to microseconds and back.
    sample_counter = sample_counter < 0 ? 0 : sample_counter + 1;
    return SampleInSecond(sample_counter / rate, sample_counter % rate);
  }
  // The last block is read whole (padded with silence past the end); the length ends the reading.
  if (sequential_done >= sequential_total) return nullptr;
  int32_t* f = NextDecodedFrame(channels);
  if (f == nullptr) {
    block_index = block_index < 0 ? 0 : block_index + 1;
    int size = 0;
    const uint8_t* block = reader.ReadAudioBlock(&size);
    if (block == nullptr || DecodeSamples(block, size, bits) != 0) return nullptr;
    f = NextDecodedFrame(channels);
  }
  if (f != nullptr) ++sequential_done;
  return f;
}

int msplayer::NextSampleFrameRate() { return AudioSampleRate(); }

void msplayer::Rewind() {
  if (state != 2) return;
  block_index = -1;
  sample_counter = kNothingDelivered;
  sequential_done = 0;
  // Reading in order starts again at the beginning: the values still held and the stream's place would
  // otherwise continue where the last reading stopped.
  decoded_index = decoded_count;
  if (!sample_access) reader.RewindAudio();
}

bool msplayer::HasVideo() { return reader.has_video && video_width >= 2 && video_height >= 2; }

int msplayer::VideoWidth() { return HasVideo() ? video_width : 0; }

int msplayer::VideoHeight() { return HasVideo() ? video_height : 0; }
bool msplayer::HasAudio() { return state == 2 && reader.has_audio && reader.audio_seekable; }
bool msplayer::IsOpenForReading() { return state == 2 && reader.has_audio; }
bool msplayer::IsSeekable() { return true; }
int msplayer::AudioChannels() { return IsOpenForReading() ? reader.channels : 0; }
int msplayer::AudioSampleRate() { return IsOpenForReading() ? reader.rate : 0; }
int64_t msplayer::Duration() { return duration_us; }
int64_t msplayer::SoundFramesHeld() { return IsOpenForReading() ? reader.SoundEnd() : -1; }

double msplayer::FramesPerSecond() {
  if (state != 2 || !reader.has_video || reader.frame_time <= 0) return 0.0;
  return 10000000.0 / static_cast<double>(reader.frame_time);
}

kresult msplayer::WriteSampleFrame(const int32_t*) { return VX_FAIL; }
const char** msplayer::WriteExtensions() { return kNone; }
const char** msplayer::ReadExtensions() { return kExtensions; }
const char** msplayer::WriteMimeTypes() { return kNone; }
const char** msplayer::ReadMimeTypes() { return kMimeTypes; }
mmstreamio* msplayer::SampleAccess() { return this; }
mmstreamio* msplayer::CreateInstance() { return new (std::nothrow) msplayer(); }

void register_msplayer_module() {
  // The libraries report damaged input through our results, not on the terminal.
  av_log_set_level(AV_LOG_FATAL);
  static auto* prototype = new msplayer();  // lives until exit, as the registry does
  register_media_module(prototype);
}
