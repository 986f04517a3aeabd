// audiodevice: streams, mixing, master volume, default device, device creation and the service threads.
#include "plugin/vekaudio/audiodevice.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/kitem.h"
#include "kernel/i_num.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kpoll.h"

// Mixes the fifo streams of an audio device into output bytes and runs the two threads that serve
// playback and capture. Callers get a stream from the device, directly or through
// audio_stream_link; adding one updates a counter and wakes the matching thread. The playback
// thread opens the queue, calls ServicePlayback under playback_lock until no stream is left, then
// closes it. MixSampleFrame and FillOutputBuffer turn queued 32-bit samples into frames and bytes,
// scaled by the master volume and mute that the devices share. register_audiodevice_class must run
// first, because the volume, the default devices and the created devices are static members of
// that class.
static_assert(std::endian::native == std::endian::little, "stream samples are read as host integers");

namespace {

// How often a service thread serves its device while it has streams.
constexpr std::chrono::milliseconds kServiceStep{100};
// Devices are numbered by this counter; it moves only when a device was created.
std::atomic<int64_t> device_counter{0};
// The master volume and mute properties, read on every mixed frame.
std::atomic<a_ref*> volume_ref{nullptr};
// Both pointers stay null until register_audiodevice_class stores them; until then MixSampleFrame
// yields no frame. They point at the reference, not the object, so the current member is looked up
// for each frame.
std::atomic<a_ref*> mute_ref{nullptr};

// The texts of the class: every state's word, and words of states this device never takes.
constexpr const char* state_words[] = {"playing", "opening", "flushing", "closing", "paused", "stopped", "closed"};

constexpr bool is_state_word(const char* w) {
  for (const char* s : state_words)
    if (std::string_view(s) == w) return true;
  return false;
}
// Checks at compile time that a state added to AUDIO_STATES also has its word in state_words.
// Registration stores class texts for that array alone, and SetState looks its word up among them.
#define AUDIO_STATE_WORD_LISTED(name, value, word) \
  static_assert(is_state_word(word), "the word of " #name " is one of the class texts");
AUDIO_STATES(AUDIO_STATE_WORD_LISTED)
#undef AUDIO_STATE_WORD_LISTED

const char* state_word(int32_t s) {
  switch (s) {
#define AUDIO_STATE_CASE(name, value, word) \
  case name: return word;
    AUDIO_STATES(AUDIO_STATE_CASE)
#undef AUDIO_STATE_CASE
    default: return "closed";
  }
}

// The default callbacks of both queues: the device cannot open.
kresult cannot_open(audioqueue*, audiodevice*) { return VX_FAIL; }

a_class* audiodevice_record() { return find_class("audiodevice"); }

// Answers null both before the class is registered and for an unknown member, so callers need a
// single test.
a_ref* static_member(const char* name) {
  a_class* c = audiodevice_record();
  return c ? c->FindMember(name) : nullptr;
}

// A member that is not a num is read through its text; text that does not start with a number
// counts as 0, which is silence.
double read_volume(object* o) {
  if (auto* n = dynamic_cast<num*>(o)) return n->GetDouble();
  return std::strtod(o->GetText(), nullptr);
}

int32_t saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

// Until other callbacks are set, opening either queue fails, so the playback thread would only
// keep retrying. The threads are started later, by create_audio_device, once the object is
// complete.
audiodevice::audiodevice() {
  capture_queue.SetCallbacks(cannot_open, cannot_open, this);
  playback_queue.SetCallbacks(cannot_open, cannot_open, this);
  state_text.SetText("closed");
}

// The threads use the queues, locks and counters of this object, so they must have ended before
// those members are destroyed. After StopOwnThreads this second call finds them ended and returns
// without waiting.
audiodevice::~audiodevice() { StopServiceThreads(); }

void audiodevice::StopOwnThreads() {
  StopServiceThreads();
  object::StopOwnThreads();
}

// Counts streams, not bytes: a stream that is attached but empty still answers true. The atomic
// counters spare the caller both queue locks.
bool audiodevice::HasQueuedAudio() { return playback_streams.load() > 0 || capture_streams.load() > 0; }

void audiodevice::SetOutputLatency(int64_t microseconds) { output_latency.store(microseconds); }

// The base device moves no audio. The service loops ignore this result, so a failure here does not
// end a thread.
kresult audiodevice::ServiceCapture() { return K_FAIL; }
kresult audiodevice::ServicePlayback() { return K_FAIL; }

void audiodevice::DescribeOutput(kstring* out) {
  if (out) out->Clear();
}
kresult audiodevice::StartOutput() { return K_FAIL; }

fifostream* audiodevice::NewPlaybackStream() {
  scopedlock lock(&playback_lock);
  // Bytes mixed before this stream existed are dropped, so its sound does not wait behind them.
  output_buffer.Clear();
  fifostream* s = playback_queue.NewStream();
  // The counter must be stored before the wake: a thread that woke and still read 0 would go back
  // to waiting until woken.
  playback_streams.store(static_cast<int32_t>(playback_queue.GetCount()));
  playback_worker.Wake();
  return s;
}

fifostream* audiodevice::NewCaptureStream() {
  scopedlock lock(&capture_lock);
  fifostream* s = capture_queue.NewStream();
  capture_streams.store(static_cast<int32_t>(capture_queue.GetCount()));
  capture_worker.Wake();
  return s;
}

// No wake is needed after a removal: while the device is open, PlaybackLoop checks the queue at
// least every 100 ms and closes once it is empty. The stream must not be used after this call.
void audiodevice::DeletePlaybackStream(fifostream* stream) {
  if (!stream) return;
  scopedlock lock(&playback_lock);
  playback_queue.DeleteStream(stream);
  playback_streams.store(static_cast<int32_t>(playback_queue.GetCount()));
}

void audiodevice::DeleteCaptureStream(fifostream* stream) {
  if (!stream) return;
  scopedlock lock(&capture_lock);
  capture_queue.DeleteStream(stream);
  capture_streams.store(static_cast<int32_t>(capture_queue.GetCount()));
}

// Takes one frame from each stream and answers their sum, or null when there is no stream, no
// volume or mute object, or a stream lacks a whole frame. It takes no lock itself; PlaybackLoop
// already holds playback_lock around ServicePlayback. The result points into mix_frame, which the
// next call overwrites.
int32_t* audiodevice::MixSampleFrame() {
  const uint64_t count = playback_queue.GetCount();
  const int32_t c = playback_queue.channels;
  if (count == 0 || c < 1 || c > SAMPLE_FRAME_CHANNELS) return nullptr;
  a_ref* vr = volume_ref.load();
  a_ref* mr = mute_ref.load();
  object* volume_object = vr ? vr->member : nullptr;
  object* mute_object = mr ? mr->member : nullptr;
  if (!volume_object || !mute_object) return nullptr;

  // Streams hold 32-bit samples whatever the device's own bit depth, so a stereo frame is 8 bytes.
  const uint64_t frame_bytes = static_cast<uint64_t>(c) * 4;
  // One stream without a whole frame holds back all others.
  for (uint64_t i = 0; i < count; i++)
    if (playback_queue.StreamAt(i)->GetFill() < frame_bytes) return nullptr;

  const bool mute = mute_object->GetBool();
  const double volume = read_volume(volume_object);
  const bool audible = !mute && volume > 0;
  // Summed in 64 bits: a sum of up to 2^32 full-scale streams cannot overflow, and the result
  // saturates at full scale instead of wrapping to the opposite sign.
  int64_t sum[SAMPLE_FRAME_CHANNELS] = {};
  // The streams are read even when muted, so playback moves on silently instead of pausing.
  for (uint64_t i = 0; i < count; i++) {
    uint64_t got = 0;
    // A frame that does not come whole adds nothing (the buffer still holds the one before).
    if (playback_queue.StreamAt(i)->Read(stream_frame.value, frame_bytes, &got) != VX_OK || got != frame_bytes)
      continue;
    if (audible)
      for (int32_t k = 0; k < c; k++) sum[k] += stream_frame.value[k];
  }
  for (int32_t k = 0; k < c; k++) {
    if (!audible) {
      mix_frame.value[k] = 0;
    } else if (volume >= 1) {
      mix_frame.value[k] = saturate(sum[k]);
    } else {
      // Volume is applied before the limit. Two samples of 2147483647 sum to 4294967294; at volume
      // 0.5 that gives 2147483647, which fits, while at volume 1 the sum is cut to full scale.
      mix_frame.value[k] = saturate(static_cast<int64_t>(std::trunc(static_cast<double>(sum[k]) * volume)));
    }
  }
  return mix_frame.value;
}

// Appends mixed frames to output_buffer as little-endian samples and answers its total length,
// including bytes left from earlier calls. A depth other than 16 or 32 returns before anything is
// taken from the streams.
int64_t audiodevice::FillOutputBuffer(int32_t channels, int32_t bits, int32_t max_bytes) {
  if (max_bytes >= 1) (void)output_buffer.Reserve(static_cast<uint64_t>(max_bytes));  // only spares growing later
  if (bits != 32 && bits != 16) return static_cast<int64_t>(output_buffer.GetLength());
  if (channels > SAMPLE_FRAME_CHANNELS) channels = SAMPLE_FRAME_CHANNELS;
  uint8_t bytes[SAMPLE_FRAME_CHANNELS * 4];
  while (true) {
    int32_t* frame = MixSampleFrame();
    if (!frame) break;
    uint64_t n = 0;
    for (int32_t k = 0; k < channels; k++) {
      const uint32_t v = static_cast<uint32_t>(frame[k]);
      if (bits == 32) {
        for (int b = 0; b < 4; b++) bytes[n++] = static_cast<uint8_t>(v >> (8 * b));
      } else {
        // Keeps the upper half of the sample: 0x40000000 becomes 0x4000, written as the bytes 00
        // 40.
        const uint16_t h = static_cast<uint16_t>(static_cast<uint32_t>(frame[k] >> 16));
        bytes[n++] = static_cast<uint8_t>(h);
        bytes[n++] = static_cast<uint8_t>(h >> 8);
      }
    }
    uint64_t written = 0;
    if (n > 0 && output_buffer.Write(bytes, n, &written) != 0) break;
    // Tested after the write, so the length can pass max_bytes by part of a frame. With 16-bit
    // stereo, an empty buffer and a limit of 10, it grows 4, 8, 12 and stops at 12.
    if (static_cast<int64_t>(output_buffer.GetLength()) >= max_bytes) break;
  }
  return static_cast<int64_t>(output_buffer.GetLength());
}

bool audiodevice::HasPrebuffered() {
  // For 16-bit stereo this is 16 * 2 / 8 * 96000 / 4 = 96000 bytes. At 8 bytes per queued frame
  // that is 12000 frames, a quarter of a second at 48 kHz. One stream with that much is enough.
  const int64_t threshold =
      static_cast<int64_t>(playback_queue.bits) * playback_queue.channels / 8 * 96000 / 4;
  for (uint64_t i = 0; i < playback_queue.GetCount(); i++)
    if (static_cast<int64_t>(playback_queue.StreamAt(i)->GetFill()) >= threshold) return true;
  return false;
}

int64_t audiodevice::PendingPlayTime(fifostream* stream) {
  if (!stream) return 0;
  const int64_t channels = playback_queue.channels > 0 ? playback_queue.channels : 1;
  const int64_t queued = static_cast<int64_t>(stream->GetFill());
  // Microseconds until what is queued now has been heard, at 4 bytes per sample and the 48 kHz
  // that PlaybackLoop sets. 96000 bytes in stereo give 250000, plus the output latency.
  // Multiplying first keeps the fraction that the integer divisions would lose.
  return queued * 1000000 / channels / 4 / 48000 + output_latency.load();
}

// The number is stored before the text, so a reader can briefly see the new state with the old
// words.
void audiodevice::SetState(int32_t s) {
  state.store(s);
  const char* word = state_word(s);
  const char* text = word;
  kstring translated;
  if (a_class* c = GetClass()) {
    // The class's text object is shared by every caller: the service threads of two devices of one
    // class look their words up one at a time.
    static std::mutex text_lookup;
    std::lock_guard<std::mutex> one_at_a_time(text_lookup);
    object* t = c->GetText(word);
    if (t && t->HasText()) {
      // Copied while the lookup lock is held, because the shared text object may serve another
      // device as soon as it is released.
      translated.SetText(t->GetText());
      text = translated.GetText();
    }
  }
  std::lock_guard<std::mutex> hold(state_text_lock);
  state_text.SetText(text);
}

void audiodevice::GetStateText(kstring* out) {
  if (!out) return;
  std::lock_guard<std::mutex> hold(state_text_lock);
  out->SetText(state_text.GetText());
}

void audiodevice::PlaybackLoop() {
  running_threads.fetch_add(1);
  set_thread_priority(nullptr, 3);
  while (!stop_flag.load()) {
    // Without a stream there is nothing to open: NewPlaybackStream wakes it.
    playback_worker.Wait(playback_streams.load() == 0 ? worker::kUntilWoken : kServiceStep);
    // On a stop request, continue leads to the loop condition, which ends the thread.
    if (stop_flag.load() || playback_streams.load() == 0) continue;
    SetState(AUDIO_OPENING);
    {
      scopedlock lock(&playback_lock);
      playback_queue.SetFormat(2, 48000, 16);
    }
    // Opened without playback_lock, so streams can be added or removed while the device opens.
    if (playback_queue.CallOpen(this) != 0) continue;  // retried every 100 ms while streams exist
    SetState(AUDIO_PLAYING);
    while (!stop_flag.load()) {
      {
        scopedlock lock(&playback_lock);
        // The queue itself is asked, under the lock that guards its changes. Leaving this scope
        // frees the lock before the wait below, so other threads can add and remove streams
        // between two services.
        if (playback_queue.GetCount() == 0) break;
        ServicePlayback();
      }
      playback_worker.Wait(kServiceStep);
    }
    // Reached both when the last stream is gone and on a stop request, so an opened queue is
    // closed in either case.
    SetState(AUDIO_CLOSING);
    playback_queue.CallClose(this);
    SetState(AUDIO_CLOSED);
  }
  running_threads.fetch_sub(1);
}

// Unlike playback, capture has no open or close step here and leaves the device state alone;
// ServiceCapture is simply called about every 100 ms while streams exist.
void audiodevice::CaptureLoop() {
  running_threads.fetch_add(1);
  set_thread_priority(nullptr, 3);
  while (!stop_flag.load()) {
    capture_worker.Wait(capture_streams.load() == 0 ? worker::kUntilWoken : kServiceStep);
    if (stop_flag.load()) break;
    if (capture_streams.load() == 0) continue;
    scopedlock lock(&capture_lock);
    ServiceCapture();
  }
  running_threads.fetch_sub(1);
}

void audiodevice::StartServiceThreads() {
  // K_EXISTS when one runs already; a thread that cannot start is not reported.
  playback_worker.Start([this](std::stop_token) { PlaybackLoop(); });
  capture_worker.Start([this](std::stop_token) { CaptureLoop(); });
}

void audiodevice::StopServiceThreads() {
  // Set before the workers are asked to stop, so a loop that leaves its wait finds the flag and
  // does not start another round.
  stop_flag.store(true);
  playback_worker.RequestStop();
  capture_worker.RequestStop();
  auto ended = [this] { return !playback_worker.IsRunning() && !capture_worker.IsRunning(); };
  if (!poll_until(ended, std::chrono::milliseconds(2), std::chrono::seconds(5))) {
    // Freeing the queues under a running thread would corrupt memory: report it and keep waiting.
    diag_eprintf("audio device %s: a service thread has not ended after 5 s\n", state_text.GetText());
    poll_until(ended, std::chrono::milliseconds(50), no_deadline);
  }
  playback_worker.Stop();
  capture_worker.Stop();
}

// ---- stream links -------------------------------------------------------------------------------

audio_stream_link::~audio_stream_link() { Detach(); }

// Clearing the stream makes a second call harmless. The device pointer is used here, so the device
// must still exist while a stream is attached.
void audio_stream_link::Detach() {
  if (device && stream) {
    if (attached_playback) device->DeletePlaybackStream(stream);
    if (attached_capture) device->DeleteCaptureStream(stream);
  }
  stream = nullptr;
  attached_capture = attached_playback = false;
}

// A link holds one stream at most: the old one is given back first, while device still names its
// owner. A null device therefore just detaches. The unnamed number is ignored.
fifostream* audio_stream_link::Attach(audiodevice* d, int32_t, bool capture) {
  Detach();
  device = d;
  if (!d) return nullptr;
  if (capture) {
    attached_capture = true;
    stream = d->NewCaptureStream();
  } else {
    attached_playback = true;
    stream = d->NewPlaybackStream();
  }
  if (!stream) attached_capture = attached_playback = false;
  return stream;
}

// ---- master volume ------------------------------------------------------------------------------

kresult set_master_volume(double v) {
  a_ref* r = static_member("MasterVolume");
  if (!r || !r->member) return K_FAIL;
  if (!(v >= 0)) v = 0;  // NaN reads as silence
  if (v > 1) v = 1;
  return r->member->SetDouble(v);
}

// A stored value outside 0 to 1 is corrected in the property too, so the mixer, which reads the
// property directly, sees the same volume.
double get_master_volume() {
  a_ref* r = static_member("MasterVolume");
  if (!r || !r->member) return 0;
  double v = read_volume(r->member);
  if (!(v >= 0)) {
    r->member->SetDouble(0);
    return 0;
  }
  if (v > 1) {
    r->member->SetDouble(1);
    return 1;
  }
  return v;
}

// The limits come from set_master_volume: 0.95 goes to 1, not 1.05, and a step down from 0.05 ends
// at 0.
void master_volume_up() { set_master_volume(get_master_volume() + 0.1); }
void master_volume_down() { set_master_volume(get_master_volume() - 0.1); }

// The volume is left as it is, so unmuting returns to the earlier level.
kresult toggle_master_mute() {
  a_ref* r = static_member("MasterMute");
  if (!r || !r->member) return K_FAIL;
  return r->member->SetBool(!r->member->GetBool());
}

// ---- devices ------------------------------------------------------------------------------------

namespace {

bool qualifies(audiodevice* d, bool capture) { return d && (capture ? d->can_capture.load() : d->can_play.load()); }

}  // namespace

// The device named by the default property wins if it can do what is asked; otherwise the first
// declared one that can is taken and its name stored for the next call. When none is found,
// name_out is left untouched.
audiodevice* find_default_audio_device(kstring* name_out, bool capture) {
  a_class* c = audiodevice_record();
  if (!c) return nullptr;
  const char* key = capture ? "DefaultCaptureDevice" : "DefaultPlaybackDevice";
  a_ref* key_ref = c->FindMember(key);
  object* key_object = key_ref ? key_ref->member : nullptr;
  if (key_object && key_object->HasText()) {
    a_ref* named = c->FindMember(key_object->GetText());
    audiodevice* d = named ? dynamic_cast<audiodevice*>(named->member) : nullptr;
    if (qualifies(d, capture)) {
      if (name_out) name_out->SetText(key_object->GetText());
      return d;
    }
  }
  // Both names are cleared, not just the requested one, so the other direction also searches anew
  // at its next request.
  for (const char* k : {"DefaultPlaybackDevice", "DefaultCaptureDevice"}) {
    a_ref* r = c->FindMember(k);
    if (r && r->member) r->member->SetText("");
  }
  for (a_classmember* m : kitems<a_classmember>(c->Declarations())) {
    if (m->is_method
 || !m->is_const || !m->is_static) continue;
    a_ref* r = c->FindMember(m->GetName());
    audiodevice* d = r ? dynamic_cast<audiodevice*>(r->member) : nullptr;
    if (!qualifies(d, capture)) continue;
    if (key_object) key_object->SetText(m->GetName());
    if (name_out) name_out->SetText(m->GetName());
    return d;
  }
  // The sound libraries' own diagnostics are not shown (pa_adapter.cpp): the one thing the user needs to
  // know is said here, once, when a player asks for an output device and there is none.
  static std::atomic<bool> told{false};
  // The capture test comes first, so a failed search for a capture device does not use up the
  // single message.
  if (!capture && !told.exchange(true)) diag_print("no audio output device found\n");
  return nullptr;
}

// With words "Playing" and output "Speakers" the line reads "Playing: Speakers". A device that
// describes nothing, or no device, leaves the words alone without the colon.
void playback_status_line(audiodevice* device, const char* words, kstring* out) {
  if (!out) return;
  out->SetText(words ? words : "");
  kstring where;
  if (device) device->DescribeOutput(&where);
  if (!where.HasText()) return;
  out->Append(": ");
  out->Append(where.GetText());
}

audiodevice* create_audio_device(const char* device_class, const char* name, const char* description) {
  if (!device_class || !*device_class || !name || !*name) return nullptr;
  a_class* c = find_class(device_class);
  a_class* base = audiodevice_record();
  // The class is checked before the property is added, so no member of a wrong type is left
  // behind.
  if (!c || !base || !c->DerivesFrom("audiodevice")) return nullptr;
  if (!description || !*description) description = name;
  const std::string member = "audiodevice_" + std::to_string(device_counter.load());
  a_ref* ref = nullptr;
  // The device lives as a static member of the base class, audiodevice_0 for the first, which is
  // where find_default_audio_device looks for it. The caller gets a plain pointer and must not
  // delete it.
  if (!base->AddProperty(device_class, member.c_str(), 0, &ref, true, true, true) || !ref) return nullptr;
  auto* d = dynamic_cast<audiodevice*>(ref->member);
  if (!d) return nullptr;
  device_counter.fetch_add(1);
  d->SetMemberString("Name", name);
  d->SetMemberString("Description", description);
  // Started last, so the threads never see a device without its name and description.
  d->StartServiceThreads();
  return d;
}

// ---- the class ----------------------------------------------------------------------------------

object* audiodevice_factory() { return new (std::nothrow) audiodevice(); }

kresult register_audiodevice_class() {
  a_class* c = register_class("audiodevice", "vekaudio", audiodevice_factory);
  if (!c) return K_FAIL;
  // A repeated registration skips this block and so keeps the current volume, mute and default
  // devices.
  if (!c->FindDeclaration("Name", true)) {
    c->AddProperty("string", "Name", 0, nullptr, false, false, false);
    c->AddProperty("string", "Description", 0, nullptr, false, false, false);
    c->AddProperty("string", "DefaultPlaybackDevice", 0, nullptr, true, false, false);
    c->AddProperty("string", "DefaultCaptureDevice", 0, nullptr, true, false, false);
    a_ref* ref = nullptr;
    if (c->AddProperty("float021", "MasterVolume", 0, &ref, true, false, false) && ref && ref->member)
      ref->member->SetDouble(1.0);
    ref = nullptr;
    if (c->AddProperty("bool", "MasterMute", 0, &ref, true, false, false) && ref && ref->member)
      ref->member->SetBool(false);
    // Each word starts as its own text, so SetState shows the plain word until another text is set
    // for it.
    for (const char* w : state_words) c->SetText(w, w);
  }
  volume_ref.store(c->FindMember("MasterVolume"));
  mute_ref.store(c->FindMember("MasterMute"));
  return K_OK;
}
