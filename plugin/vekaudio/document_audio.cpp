// document_audio: the common interface of audio files as kernel documents: sample frames by time or by
// index, frame and time conversion, writing, and the background open.
#include "plugin/vekaudio/document_audio.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/kfilesys.h"
#include "kernel/knamedlist.h"
#include "sos/ktext/kresult.h"

// ---- the sample source ----------------------------------------------------------------------------

void audio_sample_source::Rewind() {
  media_node::Rewind();
  if (doc_->GetState() == DOCAUDIO_READING) {
    counter_ = 0;
    doc_->GetSampleFrame(0);
  }
}

int audio_sample_source::ChannelCount() {
  return doc_->GetState() == DOCAUDIO_READING ? doc_->ChannelCount() : 0;
}

// While the document is not reading, counter_ stays put, so time starts to run once the open is
// done. After that it advances even when the document has no frame, and current_sample is returned
// in place of the null.
int32_t* audio_sample_source::NextSampleFrame() {
  if (doc_->GetState() != DOCAUDIO_READING) return current_sample.value;
  // The instant is worked out afresh from the count, so truncation does not add up: count 1 gives
  // 20 us, count 3 gives 62, count 48,000 exactly 1,000,000.
  int32_t* f = doc_->GetSampleFrameAt(counter_ * 1000000 / MEDIA_SAMPLE_RATE);
  ++counter_;
  return f != nullptr ? f : current_sample.value;
}

// ---- document_audio -------------------------------------------------------------------------------

document_audio::document_audio() = default;

document_audio::~document_audio() {
  // A running background open still uses the document: wait for it.
  WaitForBackgroundOpen();
  // An OpenInBackground on another thread may still hold the lock on its way out; taking it here
  // lets that call leave before the mutex is destroyed.
  scopedlock hold(&start_lock);
}

object* document_audio::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

kresult document_audio::Load(const char* path) { return OpenAudioFile(path); }

kresult document_audio::OpenAudioFile(const char*) { return K_FAIL; }
int32_t document_audio::FrameCount() { return 0; }
int32_t document_audio::SampleRate() { return 0; }
int32_t document_audio::ChannelCount() { return 0; }
int64_t document_audio::Duration() { return 0; }
int32_t* document_audio::GetSampleFrameAt(int64_t) { return nullptr; }
int32_t* document_audio::Reserved7(int64_t) { return nullptr; }
int32_t* document_audio::GetSampleFrame(int64_t index) { return GetSampleFrameAt(FrameToTime(index)); }

// Rounds down to whole microseconds: at 44,100 frames per second, frame 1 gives 22. A rate of 0,
// the default in this class, would divide by zero and is replaced by MEDIA_SAMPLE_RATE.
int64_t document_audio::FrameToTime(int64_t index) {
  const int64_t rate = SampleRate() != 0 ? SampleRate() : MEDIA_SAMPLE_RATE;
  return index * 1000000 / rate;
}

// Rounds down as well: at 44,100, 22 us gives frame 0 and 23 us gives frame 1. The product is
// 64-bit because time_us is; a rate of 0 yields frame 0.
int64_t document_audio::TimeToFrame(int64_t time_us) { return SampleRate() * time_us / 1000000; }

int64_t document_audio::OutputFrameToTime(int64_t index) {
  const int64_t rate = OutputSampleRate() != 0 ? OutputSampleRate() : MEDIA_SAMPLE_RATE;
  return index * 1000000 / rate;
}

int64_t document_audio::OutputTimeToFrame(int64_t time_us) { return OutputSampleRate() * time_us / 1000000; }

int32_t document_audio::OutputSampleRate() { return 0; }
int32_t document_audio::OutputChannelCount() { return 0; }
kresult document_audio::Create(const char*, int32_t, int32_t, int32_t) { return K_FAIL; }
kresult document_audio::WriteSampleFrame() { return K_FAIL; }
int64_t document_audio::OutputDuration() { return OutputFrameToTime(frames_written); }
int64_t document_audio::FramesWritten() { return frames_written; }

kresult document_audio::Close() {
  SetOpenComplete(0);
  body.Clear();
  state = DOCAUDIO_CLOSED;
  return K_OK;
}

// Subclasses do the slow open here, on the worker's thread. This default leaves the state alone,
// so OpenOnWorker finds it still opening and closes the document.
kresult document_audio::OpenInThread(const char*) { return K_FAIL; }

void document_audio::SetOpenComplete(double value) { SetMemberFloat("OpenComplete", value); }

double document_audio::GetOpenComplete() { return GetMemberFloat("OpenComplete", 0); }

void document_audio::OpenOnWorker() {
  // Waits until the starter has returned.
  { scopedlock hold(&start_lock); }
  kstring path(background_path.GetText());
  (void)OpenInThread(path.GetText());  // the state is the outcome: an open short of reading is closed below
  if (state.load() == DOCAUDIO_OPENING) {
    Close();
    // Set again because Close is virtual and an override might leave another state.
    state = DOCAUDIO_CLOSED;
  }
}

kresult document_audio::OpenInBackground(const char* path) {
  if (!path || !*path || !is_file(path)) return K_BADARG;
  scopedlock hold(&start_lock);
  // Checked under start_lock, so two callers cannot both find the worker idle and both store a
  // path.
  if (opener.IsRunning()) return K_FAIL;
  if (background_path.SetText(path) != K_OK) return K_BADARG;
  // Opening from the moment the open is started: whoever looks after the start sees it so.
  const int32_t was = state.load();
  const double complete = GetOpenComplete();
  state = DOCAUDIO_OPENING;
  SetOpenComplete(0);
  // The new thread blocks on start_lock at the top of OpenOnWorker until this function has
  // returned. The stop token is ignored: a started open runs to its own end.
  if (opener.Start([this](std::stop_token) { OpenOnWorker(); }) != K_OK) {
    state = was;
    SetOpenComplete(complete);
    return K_FAIL;
  }
  return K_STARTED;
}

void document_audio::WaitForBackgroundOpen() {
  // An open of a file ends on its own; one that has not after the longest wait is reported and left.
  opener.Stop(worker::kUntilWoken);
}

object* document_audio_factory() { return new (std::nothrow) document_audio(); }

// ---- the extension tables -------------------------------------------------------------------------

knamedlist* audio_read_extensions() {
  // Initialised once, on the first call, even when threads race for it; it is not deleted, so it
  // stays usable while other statics are destroyed.
  static knamedlist* list = new knamedlist();
  return list;
}

knamedlist* audio_write_extensions() {
  static knamedlist* list = new knamedlist();
  return list;
}

kresult register_audio_extension(const char* class_name, const char* extension, bool readable, bool writable) {
  if (!class_name || !*class_name || !extension || !*extension || (!readable && !writable)) return K_BADARG;
  if (readable && audio_read_extensions()->Set(extension, class_name) != K_OK) return K_FAIL;
  if (writable && audio_write_extensions()->Set(extension, class_name) != K_OK) return K_FAIL;
  return K_OK;
}

kresult register_document_audio_class() {
  a_class* c = register_class("document_audio", "document", document_audio_factory);
  if (!c) return K_FAIL;
  // SetOpenComplete and GetOpenComplete look this property up by name, so the spellings must
  // match.
  c->AddProperty("float", "OpenComplete", 0, nullptr, false, false, true);
  c->AddProperty("vekticks", "OpenTicks", 0, nullptr, false, false, true);
  return K_OK;
}
