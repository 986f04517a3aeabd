// document_audio: the common interface of audio files as kernel documents: sample frames by time or by
// index, frame and time conversion, writing, and the background open.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/i_document.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/worker.h"
#include "sos/vekpix/media/media_node.h"
#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/mutex.h"

class document_audio;
class knamedlist;

// States of an audio document.
enum : int32_t {
  DOCAUDIO_CLOSED = 0,
  DOCAUDIO_OPENING = 1,
  DOCAUDIO_READING = 2,
  DOCAUDIO_WRITING = 3,
};

// Reads its document at 48,000 frames per second of document time, picking the frame at or before each
// instant; after the end, and while the document is not open, it gives its own current frame.
class audio_sample_source : public media_node {
 public:
  explicit audio_sample_source(document_audio* doc) : doc_(doc) {}
  void Rewind() override;
  int ChannelCount() override;
  int32_t* NextSampleFrame() override;

 private:
  document_audio* doc_;
  int64_t counter_ = 0;
};

class document_audio : public document {
 public:
  using base = document;
  document_audio();
  ~document_audio() override;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // OpenAudioFile.
  [[nodiscard]] kresult Load(const char* path) override;

  // The audio slots, in order.
  [[nodiscard]] virtual kresult OpenAudioFile(const char* path);
  virtual int32_t FrameCount();
  virtual int32_t SampleRate();
  virtual int32_t ChannelCount();
  virtual int64_t Duration();
  virtual int32_t* GetSampleFrameAt(int64_t time_us);
  virtual int32_t* Reserved7(int64_t);
  virtual int32_t* GetSampleFrame(int64_t index);
  virtual int64_t FrameToTime(int64_t index);
  virtual int64_t TimeToFrame(int64_t time_us);
  virtual int64_t OutputFrameToTime(int64_t index);
  virtual int64_t OutputTimeToFrame(int64_t time_us);
  virtual int32_t OutputSampleRate();
  virtual int32_t OutputChannelCount();
  [[nodiscard]] virtual kresult Create(const char* path, int32_t channels, int32_t rate, int32_t bits);
  [[nodiscard]] virtual kresult WriteSampleFrame();
  virtual int64_t OutputDuration();
  virtual int64_t FramesWritten();
  kresult Close() override;
  [[nodiscard]] virtual kresult OpenInThread(const char* path);

  // K_STARTED when the open was started on the document's worker, K_FAIL when one runs already or no
  // thread starts, K_BADARG when the path is empty or no existing file.
  [[nodiscard]] kresult OpenInBackground(const char* path);
  void SetOpenComplete(double value);
  double GetOpenComplete();
  bool BackgroundRunning() const { return opener.IsRunning(); }
  // Waits for a background open to end (a subclass's destructor calls it before its own parts go).
  void WaitForBackgroundOpen();
  int32_t GetState() const { return state.load(); }

  std::atomic<int32_t> state{DOCAUDIO_CLOSED};
  sample_frame current{};
  int64_t frames_written = 0;
  kstring background_path;
  audio_sample_source source{this};
  mutex start_lock;

 private:
  void OpenOnWorker();
  worker opener;
};

object* document_audio_factory();
kresult register_document_audio_class();

// The audio extension tables (extension -> document class name).
knamedlist* audio_read_extensions();
knamedlist* audio_write_extensions();
// K_OK; K_BADARG when a text is empty or neither flag is set; K_FAIL when a table cannot be updated.
kresult register_audio_extension(const char* class_name, const char* extension, bool readable, bool writable);
